/*
 * Carries the game's ad requests to the platform's network and the network's answers back.
 * OnEnable listens for the SDK's ready event; Init settles the ad-unit ids, starts the SDK and
 * subscribes the handlers; the ready event then schedules the first loads. From there the handlers
 * keep the cycle going, since a hidden or failed ad leads to the next load. Interstitials and
 * rewarded videos share one static play-time counter, which spaces the interstitials. Delayed
 * steps and network callbacks hold a Ref and test it before use, because the service may be gone
 * by then.
 */
#include "services/Ads.h"

#include <cmath>
#include <utility>

#include "core/GameService.h"
#include "core/Helper.h"
#include "platform/base/log.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "platform/ui/graphic.h"
#include "services/Analytics.h"
#include "services/OutsideServices.h"

namespace bf {

// The strings are the names the registry knows these members by. They are separate from the C++
// names, so renaming a member does not rename its field.
BF_REGISTER_COMPONENT(Ads) {
  r.Field("androidInterstitialId", &Ads::androidInterstitialId);
  r.Field("androidRewardedId", &Ads::androidRewardedId);
  r.Field("androidBannerId", &Ads::androidBannerId);
  r.Field("iosInterstialId", &Ads::iosInterstialId);
  r.Field("iosRewardedId", &Ads::iosRewardedId);
  r.Field("iosBannerId", &Ads::iosBannerId);
  r.Field("enable", &Ads::enable);
  r.Field("showMediationDebugger", &Ads::showMediationDebugger);
  r.Field("debug", &Ads::debug);
  r.Field("debugCanvas", &Ads::debugCanvas);
  r.Field("debugText", &Ads::debugText);
  r.Field("noAdsPopup", &Ads::noAdsPopup);
  r.Field("interstitialAdUnitId", &Ads::interstitialAdUnitId);
  r.Field("rewardedAdUnitId", &Ads::rewardedAdUnitId);
  r.Field("bannerAdUnitId", &Ads::bannerAdUnitId);
  r.Field("interstitialShown", &Ads::interstitialShown);
  r.Field("lastInterstitialAdResult", &Ads::lastInterstitialAdResult);
  r.Field("bannerShowing", &Ads::bannerShowing);
  r.Message("CloseNoAdsPopup", &Ads::CloseNoAdsPopup);
  r.Callable("CheckToShowInterstitialAd", [](Ads& ads) {
    ads.CheckToShowInterstitialAd();
    return ads.interstitialShown ? "interstitial shown" : "no interstitial";
  });
  r.Callable("IsVideoAvailable", [](Ads& ads) { return ads.IsVideoAvailable() ? "true" : "false"; });
  // The video's outcome goes to the log, as the console has answered by then.
  r.Callable("ShowVideoAd", [](Ads& ads) {
    if (!ads.IsVideoAvailable()) return "no video is ready";
    ads.ShowVideoAd([](bool rewarded) {
      Log(std::string("ADS the console's video completed with ") + (rewarded ? "True" : "False"));
    });
    return "video shown";
  });
  r.Callable("ShowBanner", &Ads::ShowBanner);
  r.Callable("HideBanner", &Ads::HideBanner);
  r.Callable("ShowNoAdsPopup", &Ads::ShowNoAdsPopup);
  r.Callable("CloseNoAdsPopup", &Ads::CloseNoAdsPopup);
}

namespace {
const char* TrueFalse(bool b) { return b ? "True" : "False"; }
}  // namespace

// Once Init has subscribed, this keeps returning the network that holds the handlers; before that,
// and after Unsubscribe, it asks the platform services. Null means there is no network, and
// callers must allow for it.
AdNetwork* Ads::Network() const {
  if (network_ != nullptr) return network_;
  const PlatformServices* services = ServicesOf(*this);
  return services != nullptr ? services->ads : nullptr;
}

// Looked up anew for each report rather than stored. Without a GameService the result is null and
// the callers skip their report.
Analytics* Ads::Reporter() const {
  return GameService::Instance != nullptr ? GameService::Instance->Analytics : nullptr;
}

DateTime Ads::Now() const {
  const PlatformServices* services = ServicesOf(*this);
  return services != nullptr && services->device != nullptr ? services->device->Now() : SystemLocalNow();
}

// ---------------------------------------------------------------- start-up

void Ads::OnEnable() {
  // Start and Update read this flag, so it has to be settled before either runs. A non-zero token
  // means the subscription already exists, and a second one would schedule the whole start-up
  // twice.
  duplicate_ = IsDuplicateService(*this);
  AdNetwork* network = Network();
  if (duplicate_ || network == nullptr || initializedToken_ != 0) return;
  initializedToken_ = network->OnSdkInitialized.Subscribe([self = Ref<Ads>(this)](const AdSdkConfiguration&) {
    if (Ads* ads = self.get()) ads->OnSdkInitializedEvent();
  });
}

void Ads::OnDisable() {
  if (initializedToken_ == 0) return;
  // Must go to the same network that handed out the token, which is why OnDestroy calls this
  // before Unsubscribe clears network_.
  if (AdNetwork* network = Network()) network->OnSdkInitialized.Unsubscribe(initializedToken_);
  initializedToken_ = 0;
}

void Ads::Start() {
  if (!duplicate_) Init();
}

// With enable off this returns before the ids are copied and the SDK is started. A repeated call
// refreshes the ids but stops at the network_ test, so the handlers are not subscribed twice.
void Ads::Init() {
  if (!enable) return;
  if (GameObject* canvas = debugCanvas.get()) canvas->SetActive(debug);
  const PlatformServices* services = ServicesOf(*this);
  if (const Settings* settings = services != nullptr ? services->settings : nullptr) {
    if (!settings->interstitialAdUnitId.empty()) androidInterstitialId = settings->interstitialAdUnitId;
    if (!settings->rewardedAdUnitId.empty()) androidRewardedId = settings->rewardedAdUnitId;
    if (!settings->bannerAdUnitId.empty()) androidBannerId = settings->bannerAdUnitId;
  }
  // Copied after the settings have had their say. The load and show calls read these three, and an
  // empty one switches its kind of ad off.
  interstitialAdUnitId = androidInterstitialId;
  rewardedAdUnitId = androidRewardedId;
  bannerAdUnitId = androidBannerId;

  AdNetwork* network = Network();
  if (network == nullptr || network_ != nullptr) return;
  // services cannot be null here: network_ is still unset, so Network() can only have found its
  // network through services.
  network->SetSdkKey(services->settings != nullptr ? services->settings->adSdkKey : std::string());
  network->InitializeSdk();

  // The handlers stay for the run; they go only with the service itself.
  network_ = network;
  // Subscribes one handler and stores the matching undo. The argument pack lets the same helper
  // serve events with one, two or three arguments. The undo refers to the network's own event
  // object, so it must run while the network still exists.
  auto on = [this](auto& notification, auto handler) {
    const int token = notification.Subscribe([self = Ref<Ads>(this), handler](const auto&... args) {
      if (Ads* ads = self.get()) handler(*ads, args...);
    });
    unsubscribe_.push_back([&notification, token] { notification.Unsubscribe(token); });
  };
  on(network->OnInterstitialLoadFailed,
     [](Ads& a, const AdInfo&, const AdError&) { a.OnInterstitialAdFailedToLoad(); });
  on(network->OnInterstitialHidden, [](Ads& a, const AdInfo&) { a.OnInterstitialDismissedEvent(); });
  on(network->OnInterstitialDisplayed, [](Ads& a, const AdInfo&) { a.OnInterstitialDisplayedEvent(); });
  on(network->OnInterstitialDisplayFailed,
     [](Ads& a, const AdInfo&, const AdError&) { a.OnInterstitialAdFailedToDisplayEvent(); });
  on(network->OnInterstitialClicked, [](Ads& a, const AdInfo&) { a.OnInterstitialClickedEvent(); });
  on(network->OnRewardedLoadFailed, [](Ads& a, const AdInfo&, const AdError&) { a.OnRewardedAdFailedToLoad(); });
  on(network->OnRewardedDisplayFailed,
     [](Ads& a, const AdInfo&, const AdError&) { a.OnRewardedAdFailedToDisplayEvent(); });
  on(network->OnRewardedHidden, [](Ads& a, const AdInfo&) { a.OnRewardedAdDismissedEvent(); });
  on(network->OnRewardedReceivedReward, [](Ads& a, const AdInfo&, const AdReward&) { a.OnRewardedAdFinished(); });
  on(network->OnBannerLoaded, [](Ads& a, const AdInfo&) { a.OnBannerAdLoaded(); });
  on(network->OnBannerLoadFailed, [](Ads& a, const AdInfo&, const AdError& e) { a.OnBannerAdFailedToLoad(e); });
  // The counter is static and may hold time from an earlier instance. Starting from zero means the
  // first interstitial also waits for more than 30 s of play.
  ResetInterstitialTimeCount();
}

// The four delays run from this same moment and are not chained: banner created at 2 s,
// interstitial loaded at 3 s, video loaded at 5 s, banner shown at 6 s. A banner that loads at 4 s
// is therefore kept hidden by OnBannerAdLoaded until ShowBanner sets bannerShowing.
void Ads::OnSdkInitializedEvent() {
  AdNetwork* network = Network();
  if (network != nullptr && showMediationDebugger) network->ShowMediationDebugger();
  auto later = [this](float delay, void (Ads::*step)()) {
    Helper::Wait(this, delay, [self = Ref<Ads>(this), step] {
      if (Ads* ads = self.get()) (ads->*step)();
    });
  };
  later(kInitBannerDelay, &Ads::InitBanner);
  later(kInitInterstitialDelay, &Ads::InitInterstitial);
  later(kInitRewardedDelay, &Ads::InitRewardedAd);
  later(kShowBannerDelay, &Ads::ShowBanner);
}

void Ads::Unsubscribe() {
  for (const std::function<void()>& undo : unsubscribe_) undo();
  unsubscribe_.clear();
  network_ = nullptr;
}

// The network outlives the service; it must not call into one that is gone.
void Ads::OnDestroy() {
  OnDisable();
  Unsubscribe();
}

// ---------------------------------------------------------------- cooldown

void Ads::Update() {
  // The counter is shared by all instances, so a duplicate adding its own deltaTime would make the
  // cooldown pass twice as fast.
  if (duplicate_) return;
  // Game time: the clock stands still while the game is paused.
  timeCounterForInterstitial += world()->time().deltaTime;
  if (!debug) return;
  if (Text* text = debugText.get()) {
    text->text = "Time since last interstitial ad : " + FormatConsoleFloat(timeCounterForInterstitial) + "\n" +
                 "Interstitial available : " + TrueFalse(IsInterstitialAvailable()) + "\n";
  }
}

bool Ads::HasMinimalAdsShowTimePassed() const { return timeCounterForInterstitial > InterstitialAdCooldown; }

float Ads::GetLastTimeInterstitialAdShownDiff() const { return timeCounterForInterstitial; }

void Ads::ResetInterstitialTimeCount() { timeCounterForInterstitial = 0; }

// ---------------------------------------------------------------- interstitials

bool Ads::IsInterstitialAvailable() const {
  AdNetwork* network = Network();
  return enable && !interstitialAdUnitId.empty() && network != nullptr &&
         network->IsInterstitialReady(interstitialAdUnitId);
}

// Availability is reported whether or not the cooldown has passed, so "success" means an ad was
// loaded and not that it was shown. With an ad loaded and the counter at 12 the event goes out and
// nothing plays; at 31 the ad is shown as well.
void Ads::CheckToShowInterstitialAd() {
  Log(HasMinimalAdsShowTimePassed() ? "ADS HasMinimalAdsShowTimePassed True" : "ADS HasMinimalAdsShowTimePassed False");
  Log("ADS Check Called");
  Analytics* analytics = Reporter();
  if (IsInterstitialAvailable()) {
    if (analytics != nullptr) analytics->VideoAdsAvailable("interstitial", "popup_close", "success");
    if (HasMinimalAdsShowTimePassed()) ShowInterstitialAd();
  } else if (analytics != nullptr) {
    analytics->VideoAdsAvailable("interstitial", "popup_close", "video_not_available");
  }
}

void Ads::ShowInterstitialAd() {
  if (!IsInterstitialAvailable()) return;
  // Set before the network is called, because OnInterstitialDisplayedEvent ignores a display that
  // finds this flag off.
  interstitialShown = true;
  ResetInterstitialTimeCount();
  if (Analytics* analytics = Reporter()) analytics->VideoAdsStarted("interstitial", "popup_close", "start");
  Network()->ShowInterstitial(interstitialAdUnitId);
}

// The one place an interstitial is loaded: first after the SDK is ready, then after a close, a
// click, a failed display or the retry wait.
void Ads::InitInterstitial() {
  AdNetwork* network = Network();
  if (network != nullptr && !interstitialAdUnitId.empty()) network->LoadInterstitial(interstitialAdUnitId);
}

void Ads::LoadInterstitialAdAgain() {
  Helper::Wait(this, kRetryDelay, [self = Ref<Ads>(this)] {
    if (Ads* ads = self.get()) ads->InitInterstitial();
  });
}

void Ads::OnInterstitialAdFailedToLoad() { LoadInterstitialAdAgain(); }

void Ads::OnInterstitialDisplayedEvent() {
  if (!interstitialShown) return;
  interstitialShown = false;
  // The result builds up over the ad's life: "watched" on display, replaced by "clicked" on a
  // click, and sent by OnInterstitialDismissedEvent when the ad hides.
  lastInterstitialAdResult = "watched";
}

void Ads::OnInterstitialClickedEvent() {
  lastInterstitialAdResult = "clicked";
  ResetInterstitialTimeCount();
  InitInterstitial();
}

void Ads::OnInterstitialDismissedEvent() {
  if (Analytics* analytics = Reporter())
    analytics->VideoAdsWatched("interstitial", "popup_close", lastInterstitialAdResult);
  interstitialShown = false;
  // The counter was already zeroed when the ad was shown; zeroing it again makes the cooldown run
  // from the close.
  ResetInterstitialTimeCount();
  InitInterstitial();
}

void Ads::OnInterstitialAdFailedToDisplayEvent() {
  if (Analytics* analytics = Reporter()) analytics->VideoAdsStarted("interstitial", "gameover", "fail");
  // Asks for another ad at once, without the wait a failed load gets. The cooldown that
  // ShowInterstitialAd restarted is not given back.
  InitInterstitial();
}

// ---------------------------------------------------------------- rewarded videos

bool Ads::IsVideoAvailable() const {
  AdNetwork* network = Network();
  return enable && !rewardedAdUnitId.empty() && network != nullptr && network->IsRewardedAdReady(rewardedAdUnitId);
}

void Ads::ShowVideoAd(std::function<void(bool)> callback) {
  // Returns without calling the callback, so a caller that needs an answer checks IsVideoAvailable
  // first, as the registered ShowVideoAd does.
  if (!IsVideoAvailable()) return;
  // A callback still pending from an earlier video is dropped, never called.
  isRewarded = std::move(callback);
  // A video counts as an ad event too: the interstitial cooldown restarts here and once more when
  // the reward arrives.
  ResetInterstitialTimeCount();
  Network()->ShowRewardedAd(rewardedAdUnitId);
}

void Ads::InitRewardedAd() {
  AdNetwork* network = Network();
  if (network != nullptr && !rewardedAdUnitId.empty()) network->LoadRewardedAd(rewardedAdUnitId);
}

void Ads::LoadRewardedAdAgain() {
  Helper::Wait(this, kRetryDelay, [self = Ref<Ads>(this)] {
    if (Ads* ads = self.get()) ads->InitRewardedAd();
  });
}

void Ads::OnRewardedAdClosed() { InitRewardedAd(); }

void Ads::OnRewardedAdFailedToLoad() { LoadRewardedAdAgain(); }

void Ads::OnRewardedAdFinished() {
  ResetInterstitialTimeCount();
  if (!isRewarded) return;
  // Cleared first: the callback may well ask for the next video.
  std::function<void(bool)> done = std::move(isRewarded);
  // A moved-from std::function is left in an unspecified state, so it is emptied explicitly. The
  // !isRewarded tests depend on that to keep one video from answering twice.
  isRewarded = nullptr;
  done(true);
}

void Ads::OnRewardedAdFailedToDisplayEvent() {
  // The next video is requested before the callback hears false, so the load is under way even if
  // the callback starts something else.
  InitRewardedAd();
  if (!isRewarded) return;
  std::function<void(bool)> done = std::move(isRewarded);
  isRewarded = nullptr;
  done(false);
}

// Closed with or without its reward: a video left early keeps its callback pending, uncalled.
void Ads::OnRewardedAdDismissedEvent() {
  InitRewardedAd();
  OnRewardedVideoHidden.Raise();
}

// ---------------------------------------------------------------- banner

void Ads::InitBanner() {
  // Also the retry path: after a failed load RequestBannerAdAgain comes back here, so CreateBanner
  // can run again for the same id.
  AdNetwork* network = Network();
  if (network == nullptr || bannerAdUnitId.empty()) return;
  network->CreateBanner(bannerAdUnitId, BannerPosition::BottomCenter);
  network->SetBannerBackgroundColor(bannerAdUnitId, Color::black());
}

void Ads::ShowBanner() {
  AdNetwork* network = Network();
  if (!enable || bannerAdUnitId.empty() || network == nullptr) return;
  // Records that the banner is wanted. OnBannerAdLoaded reads it to decide whether a freshly
  // loaded banner is shown or hidden.
  bannerShowing = true;
  network->ShowBanner(bannerAdUnitId);
  if (Analytics* analytics = Reporter()) analytics->ReportToSocialLog("banner_shown");
}

void Ads::HideBanner() {
  AdNetwork* network = Network();
  if (!enable || bannerAdUnitId.empty() || network == nullptr) return;
  bannerShowing = false;
  network->HideBanner(bannerAdUnitId);
}

void Ads::OnBannerAdLoaded() {
  if (!bannerShowing) {
    HideBanner();
    return;
  }
  // Every load counts (the network's own refreshes too), but not more often than every 5 s.
  const DateTime now = Now();
  // The first load passes because the last time starts at DateTime::Min(). With loads at 0, 3 and
  // 6 s, the first and third count and the second does not. The absolute value matters when the
  // device clock is set back: an hour's jump gives 3600 and still counts, where a signed
  // difference would block reports until the clock caught up.
  if (std::fabs(SecondsBetween(lastTimeBannerAdShownTime, now)) > kBannerImpressionSeconds) {
    lastTimeBannerAdShownTime = now;
    if (Analytics* analytics = Reporter()) analytics->VideoAdsWatched("banner", "bottom", "watched");
  }
  ShowBanner();
}

void Ads::OnBannerAdFailedToLoad(const AdError& error) {
  Log("banner error " + error.message);
  RequestBannerAdAgain();
}

void Ads::RequestBannerAdAgain() {
  Helper::Wait(this, kRetryDelay, [self = Ref<Ads>(this)] {
    if (Ads* ads = self.get()) ads->InitBanner();
  });
}

// ---------------------------------------------------------------- no-video notice

void Ads::ShowNoAdsPopup() {
  // ShowVideoAd does not open this notice when no video is ready; it has to be asked for
  // separately. Without a popup set in the scene the call does nothing.
  if (GameObject* popup = noAdsPopup.get()) popup->SetActive(true);
}

void Ads::CloseNoAdsPopup() {
  if (GameObject* popup = noAdsPopup.get()) popup->SetActive(false);
}

}  // namespace bf
