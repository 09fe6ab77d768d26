// The ad-mediation SDK as the game sees it: the interface `AdNetwork` and `LocalAdNetwork`, a
// network that runs inside the game and behaves like the real kind.
//
// Time: ads run in real time (the game's time scale may be 0 while one shows), so the front end
// calls Update(realDt) every frame. Every notification is raised from Update, on the game thread,
// never from inside a call: a real SDK answers later, from its own thread, and the game must not
// come to rely on an answer arriving during the call that asked.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/math.h"
#include "platform/services/settings.h"

namespace bf {

// A list of handlers. Subscribe returns a token for Unsubscribe. A raise calls the handlers present
// when it began: one added meanwhile waits for the next raise, one removed meanwhile is skipped.
template <class... Args>
class Notification {
 public:
  using Handler = std::function<void(Args...)>;

  int Subscribe(Handler handler) {
    const int token = ++lastToken_;
    (raising_ > 0 ? added_ : handlers_).push_back({token, std::move(handler)});
    return token;
  }
  void Unsubscribe(int token) {
    for (Entry& e : handlers_) {
      if (e.token == token) e.token = 0;  // swept when no raise is running
    }
    for (std::size_t i = 0; i < added_.size(); ++i) {
      if (added_[i].token == token) added_.erase(added_.begin() + static_cast<long>(i));
    }
    if (raising_ == 0) Sweep();
  }
  void Raise(Args... args) {
    ++raising_;
    const std::size_t n = handlers_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (handlers_[i].token != 0) handlers_[i].handler(args...);
    }
    if (--raising_ == 0) Sweep();
  }
  int Count() const {
    int n = static_cast<int>(added_.size());
    for (const Entry& e : handlers_) n += e.token != 0 ? 1 : 0;
    return n;
  }

 private:
  struct Entry {
    int token;
    Handler handler;
  };
  void Sweep() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < handlers_.size(); ++i) {
      if (handlers_[i].token != 0) {
        if (kept != i) handlers_[kept] = std::move(handlers_[i]);
        ++kept;
      }
    }
    handlers_.resize(kept);
    for (Entry& e : added_) handlers_.push_back(std::move(e));
    added_.clear();
  }
  std::vector<Entry> handlers_;
  std::vector<Entry> added_;
  int raising_ = 0;
  int lastToken_ = 0;
};

enum class AdKind { Banner, Interstitial, Rewarded };
const char* AdKindName(AdKind kind);

enum class BannerPosition { BottomCenter, TopCenter };

// What a notification says about the ad it concerns.
struct AdInfo {
  std::string adUnitId;
  AdKind kind = AdKind::Interstitial;
  std::string networkName;
};

// A load or display failure. `message` is the SDK's error text.
struct AdError {
  int code = 0;
  std::string message;
};

struct AdReward {
  std::string label;
  int amount = 0;
};

// Handed over with the initialised notification; the game does not read it.
struct AdSdkConfiguration {
  bool initialized = true;
  std::string countryCode;
};

// A full-screen ad the front end draws over the game: the kind, a countdown and a close control.
struct AdOverlay {
  bool showing = false;
  AdKind kind = AdKind::Interstitial;
  std::string adUnitId;
  double secondsLeft = 0;      // of the countdown
  bool canClose = false;       // the close control is shown and works
  bool rewardGranted = false;  // a rewarded video ran to its end
};

// The banner strip the front end draws at the bottom (or top) of the screen.
struct AdBannerView {
  bool created = false;
  bool loaded = false;
  bool visible = false;  // drawn: shown and loaded
  std::string adUnitId;
  BannerPosition position = BannerPosition::BottomCenter;
  Color background = Color::black();
};

// The SDK operations the game uses, and the notifications it listens to.
class AdNetwork {
 public:
  virtual ~AdNetwork() = default;

  virtual void SetSdkKey(std::string_view key) = 0;
  virtual void InitializeSdk() = 0;  // no ad-unit list; OnSdkInitialized follows
  virtual bool IsInitialized() const = 0;
  virtual void SetHasUserConsent(bool consent) = 0;
  virtual bool HasUserConsent() const = 0;
  virtual void ShowMediationDebugger() = 0;

  virtual void CreateBanner(std::string_view adUnitId, BannerPosition position) = 0;
  virtual void SetBannerBackgroundColor(std::string_view adUnitId, Color color) = 0;
  virtual void ShowBanner(std::string_view adUnitId) = 0;
  virtual void HideBanner(std::string_view adUnitId) = 0;

  virtual void LoadInterstitial(std::string_view adUnitId) = 0;
  virtual bool IsInterstitialReady(std::string_view adUnitId) const = 0;
  virtual void ShowInterstitial(std::string_view adUnitId) = 0;

  virtual void LoadRewardedAd(std::string_view adUnitId) = 0;
  virtual bool IsRewardedAdReady(std::string_view adUnitId) const = 0;
  virtual void ShowRewardedAd(std::string_view adUnitId) = 0;

  // Advances the network by real seconds and delivers its notifications.
  virtual void Update(double realDt) = 0;

  // What the front end draws and the controls it forwards. An SDK that draws its own ads leaves
  // these as they are.
  virtual AdOverlay Overlay() const { return {}; }
  virtual AdBannerView Banner() const { return {}; }
  virtual void CloseOverlay() {}  // the close control
  virtual void ClickOverlay() {}  // a tap on the ad itself
  virtual void ClickBanner() {}

  Notification<const AdSdkConfiguration&> OnSdkInitialized;

  Notification<const AdInfo&> OnInterstitialLoaded;
  Notification<const AdInfo&, const AdError&> OnInterstitialLoadFailed;
  Notification<const AdInfo&> OnInterstitialHidden;
  Notification<const AdInfo&> OnInterstitialDisplayed;
  Notification<const AdInfo&, const AdError&> OnInterstitialDisplayFailed;
  Notification<const AdInfo&> OnInterstitialClicked;

  Notification<const AdInfo&> OnRewardedLoaded;
  Notification<const AdInfo&, const AdError&> OnRewardedLoadFailed;
  Notification<const AdInfo&, const AdError&> OnRewardedDisplayFailed;
  Notification<const AdInfo&> OnRewardedDisplayed;
  Notification<const AdInfo&> OnRewardedClicked;
  Notification<const AdInfo&> OnRewardedHidden;
  Notification<const AdInfo&, const AdReward&> OnRewardedReceivedReward;

  Notification<const AdInfo&> OnBannerLoaded;
  Notification<const AdInfo&, const AdError&> OnBannerLoadFailed;
  Notification<const AdInfo&> OnBannerClicked;
};

// An SDK key is an 86-character token of letters, digits and underscores.
bool IsWellFormedSdkKey(std::string_view key);

// Error codes the local network reports.
inline constexpr int kAdErrorNoFill = 204;
inline constexpr int kAdErrorNotInitialized = -5;
inline constexpr int kAdErrorNotReady = -24;
inline constexpr int kAdErrorAlreadyShowing = -23;
inline constexpr int kAdErrorDisplayFailed = -4205;

// Loads take `loadDelaySeconds`; a shown interstitial or rewarded video is an overlay with a
// countdown. A rewarded video's reward arrives when its countdown completes; closing it before then
// gives the hidden notification without a reward. The behaviour can be changed at any time.
class LocalAdNetwork : public AdNetwork {
 public:
  explicit LocalAdNetwork(LocalAdBehaviour behaviour = {});

  LocalAdBehaviour& Behaviour() { return behaviour_; }

  void SetSdkKey(std::string_view key) override;
  void InitializeSdk() override;
  bool IsInitialized() const override { return initialized_; }
  void SetHasUserConsent(bool consent) override { consent_ = consent; }
  bool HasUserConsent() const override { return consent_; }
  void ShowMediationDebugger() override;

  void CreateBanner(std::string_view adUnitId, BannerPosition position) override;
  void SetBannerBackgroundColor(std::string_view adUnitId, Color color) override;
  void ShowBanner(std::string_view adUnitId) override;
  void HideBanner(std::string_view adUnitId) override;

  void LoadInterstitial(std::string_view adUnitId) override;
  bool IsInterstitialReady(std::string_view adUnitId) const override;
  void ShowInterstitial(std::string_view adUnitId) override;

  void LoadRewardedAd(std::string_view adUnitId) override;
  bool IsRewardedAdReady(std::string_view adUnitId) const override;
  void ShowRewardedAd(std::string_view adUnitId) override;

  void Update(double realDt) override;

  AdOverlay Overlay() const override { return overlay_; }
  AdBannerView Banner() const override;
  void CloseOverlay() override;
  void ClickOverlay() override;
  void ClickBanner() override;

 private:
  enum class LoadState { Idle, Loading, Ready };
  struct Unit {
    std::string id;
    AdKind kind;
    LoadState state = LoadState::Idle;
    double timer = 0;  // seconds until the load ends
  };
  enum class Note { Initialized, Loaded, LoadFailed, Displayed, DisplayFailed, Clicked, Hidden, Reward };
  struct Pending {
    Note note;
    AdInfo info;
    AdError error;
  };

  Unit* FindUnit(std::string_view id, AdKind kind);
  const Unit* FindUnit(std::string_view id, AdKind kind) const;
  void Load(std::string_view id, AdKind kind);
  void Show(std::string_view id, AdKind kind);
  void FinishLoad(Unit& unit);
  void Post(Note note, std::string_view id, AdKind kind, AdError error = {});
  void Deliver(const Pending& p);
  void Hide();

  LocalAdBehaviour behaviour_;
  std::string sdkKey_;
  bool initializing_ = false;
  bool initialized_ = false;
  double initTimer_ = 0;
  bool consent_ = false;

  std::vector<Unit> units_;
  AdOverlay overlay_;
  double overlayDuration_ = 0;
  double overlayElapsed_ = 0;

  struct BannerState {
    bool created = false;
    bool loading = false;
    bool loaded = false;
    bool shown = false;
    double timer = 0;  // to the end of a load, or to the next refresh
    std::string id;
    BannerPosition position = BannerPosition::BottomCenter;
    Color background = Color::black();
  } banner_;

  // Notes are written over the slots of earlier ones (their texts keep their room), so a banner
  // refreshing every few seconds allocates nothing; the counts say how many slots are in use.
  std::vector<Pending> pending_;
  std::vector<Pending> delivering_;
  size_t pendingCount_ = 0;
  size_t deliveringCount_ = 0;
};

}  // namespace bf
