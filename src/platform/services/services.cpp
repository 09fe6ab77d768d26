/*
 * Builds the local services and hands out pointers into them, so a LocalServices must outlive the
 * PlatformServices it fills.
 */
#include "platform/services/services.h"

namespace bf {

void PlatformServices::Update(double realDt) const {
  if (social != nullptr) social->Update();
  if (ads != nullptr) ads->Update(realDt);
}

// Members are built in declaration order, so settings is filled before ads and device read from
// it.
LocalServices::LocalServices(Settings s, std::string saveDir, PageLauncher launcher)
    : settings(std::move(s)),
      ads(settings.localAds),
      device(settings.applicationId, std::move(launcher)),
      analytics(std::move(saveDir), [this] { return device.Now(); }) {}

PlatformServices LocalServices::Services() {
  PlatformServices p;
  p.ads = &ads;
  p.analytics = &analytics;
  p.social = &social;
  p.haptics = &haptics;
  p.device = &device;
  p.settings = &settings;
  return p;
}

}  // namespace bf
