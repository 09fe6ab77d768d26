#include "services/Ads.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(Ads) {}

void Ads::CheckToShowInterstitialAd() {}

void Ads::ShowVideoAd(std::function<void(bool)> /*callback*/) {}

bool Ads::IsVideoAvailable() const { return false; }

void Ads::ShowNoAdsPopup() {}

void Ads::CloseNoAdsPopup() {}

}  // namespace bf
