// The outside services a front end hands to the game, as pointers to interfaces, so a native, web
// or test back end can fill each slot with its own kind. `LocalServices` owns one local
// implementation of each and fills the slots; a front end may then swap any of them.
#pragma once

#include <memory>
#include <string>

#include "platform/services/ads.h"
#include "platform/services/analytics.h"
#include "platform/services/device.h"
#include "platform/services/haptics.h"
#include "platform/services/settings.h"

namespace bf {

struct PlatformServices {
  AdNetwork* ads = nullptr;
  AnalyticsSink* analytics = nullptr;
  SocialLog* social = nullptr;
  Haptics* haptics = nullptr;
  Device* device = nullptr;
  const Settings* settings = nullptr;

  // Once per frame with the real (unscaled) frame time: the SDKs deliver their notifications here.
  void Update(double realDt) const;
};

class LocalServices {
 public:
  // `saveDir` receives analytics.jsonl; `launcher` opens checked page addresses.
  LocalServices(Settings settings, std::string saveDir, PageLauncher launcher = {});

  LocalServices(const LocalServices&) = delete;  // the analytics clock points at this device
  LocalServices& operator=(const LocalServices&) = delete;

  PlatformServices Services();

  Settings settings;
  LocalAdNetwork ads;
  LocalDevice device;
  FileAnalyticsSink analytics;
  LocalSocialLog social;
  LocalHaptics haptics;
};

}  // namespace bf
