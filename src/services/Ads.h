// The Ads service component. Its behaviour arrives with the outside-services work; until then it
// offers the contract the popups call, with no video ever ready and no interstitial shown.
#pragma once

#include <functional>

#include "platform/scene/object.h"

namespace bf {

class Ads : public Component {
 public:
  // Shows an interstitial if one is loaded and more than 30 s passed since the last ad event.
  void CheckToShowInterstitialAd();
  // Plays a rewarded video if one is ready: the callback gets true when the reward is granted,
  // false when the video fails to display, and nothing when the player leaves it early.
  void ShowVideoAd(std::function<void(bool)> callback);
  bool IsVideoAvailable() const;
  void ShowNoAdsPopup();
  void CloseNoAdsPopup();
};

}  // namespace bf
