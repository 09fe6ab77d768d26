// The ad service: the game's one front to the ad network. A banner at the bottom, an interstitial
// offered after popups close and on a restart (at most one per 30 s of play), rewarded videos with a
// completion callback, and the notice shown when a video is asked for and none is ready.
//
// The network answers later, from its own frame delivery; every handler here runs on the game's
// thread. A failed load of any kind is retried 2 s later, for as long as it keeps failing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/event.h"
#include "platform/scene/object.h"
#include "platform/services/ads.h"
#include "platform/services/device.h"

namespace bf {

class Analytics;
class Text;

class Ads : public Component {
 public:
  static constexpr float InterstitialAdCooldown = 30;  // seconds of play; the test is strictly greater
  // After the network reports that it is ready, each kind is prepared in turn.
  static constexpr float kInitBannerDelay = 2;
  static constexpr float kInitInterstitialDelay = 3;
  static constexpr float kInitRewardedDelay = 5;
  static constexpr float kShowBannerDelay = 6;
  static constexpr float kRetryDelay = 2;
  static constexpr double kBannerImpressionSeconds = 5;  // a banner load counts as seen at most this often

  // Scene data. The ad-unit ids and the SDK key come from the settings; an id set here is used only
  // where the settings leave it empty.
  std::string androidInterstitialId;
  std::string androidRewardedId;
  std::string androidBannerId;
  std::string iosInterstialId;  // the other mobile platform's ids; this build does not read them
  std::string iosRewardedId;
  std::string iosBannerId;
  bool enable = true;  // false: the SDK is never started and no ad is ever available
  bool showMediationDebugger = false;
  bool debug = false;
  Ref<GameObject> debugCanvas;
  Ref<Text> debugText;
  Ref<GameObject> noAdsPopup;

  // State.
  std::string interstitialAdUnitId;
  std::string rewardedAdUnitId;
  std::string bannerAdUnitId;
  static inline float timeCounterForInterstitial = 0;  // seconds since the last ad event
  std::function<void(bool)> isRewarded;                // the pending video's callback
  // Raised when a rewarded video hides, with or without its reward: a video left early calls no
  // callback, so a caller that switched its controls off for the video hears of the close here.
  static inline Event<> OnRewardedVideoHidden;
  bool interstitialShown = false;
  std::string lastInterstitialAdResult;
  bool bannerShowing = false;
  DateTime lastTimeBannerAdShownTime = DateTime::Min();

  void Init();
  void ShowBanner();
  void HideBanner();
  // Shows an interstitial if one is loaded and more than 30 s passed since the last ad event.
  void CheckToShowInterstitialAd();
  bool IsInterstitialAvailable() const;
  // Plays a rewarded video if one is ready: the callback gets true when the reward is granted,
  // false when the video fails to display, and nothing when the player leaves it early.
  void ShowVideoAd(std::function<void(bool)> callback);
  bool IsVideoAvailable() const;
  void ShowNoAdsPopup();
  void CloseNoAdsPopup();
  void OnRewardedAdClosed();

  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void InitBanner();
  void InitInterstitial();
  void InitRewardedAd();
  void ShowInterstitialAd();
  bool HasMinimalAdsShowTimePassed() const;
  float GetLastTimeInterstitialAdShownDiff() const;
  void ResetInterstitialTimeCount();
  void RequestBannerAdAgain();
  void LoadInterstitialAdAgain();
  void LoadRewardedAdAgain();

  void OnSdkInitializedEvent();
  void OnBannerAdLoaded();
  void OnBannerAdFailedToLoad(const AdError& error);
  void OnInterstitialAdFailedToLoad();
  void OnInterstitialDismissedEvent();
  void OnInterstitialDisplayedEvent();
  void OnInterstitialAdFailedToDisplayEvent();
  void OnInterstitialClickedEvent();
  void OnRewardedAdFailedToLoad();
  void OnRewardedAdFailedToDisplayEvent();
  void OnRewardedAdDismissedEvent();
  void OnRewardedAdFinished();

  AdNetwork* Network() const;
  Analytics* Reporter() const;
  DateTime Now() const;
  void Unsubscribe();

  bool duplicate_ = false;
  AdNetwork* network_ = nullptr;  // the network the handlers below are subscribed to
  int initializedToken_ = 0;
  std::vector<std::function<void()>> unsubscribe_;
};

}  // namespace bf
