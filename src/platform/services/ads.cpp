/*
 * Simulates an ad SDK inside the game: calls change state, start timers or queue notes, and Update
 * carries things forward. Each Update advances initialisation, the full-screen overlay, the loads
 * and the banner, in that order, then raises the queued notes through Deliver in the order they
 * were posted. Interstitials and rewarded videos share one list of units and one overlay, so only
 * one shows at a time; the banner has its own state. Initialisation must finish in an Update
 * before a load can start. A unit then goes from Idle through Loading to Ready, and back to Idle
 * when shown.
 */
#include "platform/services/ads.h"

#include <algorithm>

#include "platform/base/log.h"

namespace bf {

namespace {
constexpr const char* kNetworkName = "local";
// Frame times rarely add up exactly (60 steps of 1/60 s fall short of 1 s by a rounding error), so
// a timer within this of its end has ended.
constexpr double kTimeSlack = 1e-6;

// Ready is tested first because a banner that is refreshing is both loaded and loading; the old
// one is still on offer, so it reads "ready".
const char* StateName(bool ready, bool loading) { return ready ? "ready" : loading ? "loading" : "not loaded"; }
}  // namespace

const char* AdKindName(AdKind kind) {
  switch (kind) {
    case AdKind::Banner:
      return "banner";
    case AdKind::Interstitial:
      return "interstitial";
    case AdKind::Rewarded:
      return "rewarded";
  }
  // Reached only by a value outside the enumerators. With no default case above, a compiler can
  // warn when a new kind is left out.
  return "";
}

// The result only chooses wording in the log: InitializeSdk and ShowMediationDebugger mention a
// malformed key, and the network runs all the same.
bool IsWellFormedSdkKey(std::string_view key) {
  if (key.size() != 86) return false;
  for (char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

LocalAdNetwork::LocalAdNetwork(LocalAdBehaviour behaviour) : behaviour_(std::move(behaviour)) {}

void LocalAdNetwork::SetSdkKey(std::string_view key) { sdkKey_ = std::string(key); }

// Only starts the timer. Update sets initialized_ and posts the notification, so even with a delay
// of 0 the SDK is not ready until the next Update, and loads asked for before then fail with
// kAdErrorNotInitialized.
void LocalAdNetwork::InitializeSdk() {
  if (initialized_ || initializing_) {
    Log("ads: the SDK is already initialised; the second call is ignored");
    return;
  }
  if (sdkKey_.empty()) {
    Log("ads: no SDK key is set (ads.sdk_key in the settings or BRICKFRONT_AD_SDK_KEY); the local "
        "ad network runs without one");
  } else if (!IsWellFormedSdkKey(sdkKey_)) {
    Log("ads: the SDK key is not an 86-character token of letters, digits and underscores (it has " +
        std::to_string(sdkKey_.size()) + " characters); the local ad network runs anyway");
  }
  // From here until the timer ends only initializing_ is set, which is why the guard at the top
  // checks both flags: a second call must not restart the timer.
  initializing_ = true;
  initTimer_ = behaviour_.initDelaySeconds;
}

void LocalAdNetwork::ShowMediationDebugger() {
  std::string line = "ads: mediation debugger: network local, SDK ";
  line += initialized_ ? "initialised" : "not initialised";
  line += IsWellFormedSdkKey(sdkKey_) ? ", key set" : ", key missing or malformed";
  line += consent_ ? ", consent given" : ", no consent";
  for (const Unit& u : units_) {
    line += "; ";
    line += AdKindName(u.kind);
    line += " " + u.id + " ";
    line += StateName(u.state == LoadState::Ready, u.state == LoadState::Loading);
  }
  if (banner_.created) {
    line += "; banner " + banner_.id + " ";
    line += StateName(banner_.loaded, banner_.loading);
    line += banner_.shown ? ", shown" : ", hidden";
  }
  Log(line);
}

// Banner ----------------------------------------------------------------------------------------

void LocalAdNetwork::CreateBanner(std::string_view adUnitId, BannerPosition position) {
  if (!initialized_) {
    // Even an immediate refusal is queued, so the caller hears of it from Update like a failure
    // that took time.
    Post(Note::LoadFailed, adUnitId, AdKind::Banner, {kAdErrorNotInitialized, "the SDK is not initialised"});
    return;
  }
  if (adUnitId.empty()) {
    Post(Note::LoadFailed, adUnitId, AdKind::Banner, {-1, "the ad unit id is empty"});
    return;
  }
  // One banner at a time: creating one replaces the last, and a new banner starts hidden.
  const Color background = banner_.background;
  // The reset clears every field, including an unfinished load of the old banner, so the colour
  // was saved first and is put back below. The old id goes too: later calls that name it do
  // nothing.
  banner_ = {};
  banner_.created = true;
  banner_.loading = true;
  banner_.timer = behaviour_.loadDelaySeconds;
  banner_.id = std::string(adUnitId);
  banner_.position = position;
  banner_.background = background;
}

void LocalAdNetwork::SetBannerBackgroundColor(std::string_view adUnitId, Color color) {
  if (banner_.created && banner_.id == adUnitId) banner_.background = color;
}

// Records the wish to show, whatever the load state. Called during the load, it takes effect when
// the load succeeds, because Banner() works out visibility from both flags.
void LocalAdNetwork::ShowBanner(std::string_view adUnitId) {
  if (banner_.created && banner_.id == adUnitId) banner_.shown = true;
}

void LocalAdNetwork::HideBanner(std::string_view adUnitId) {
  if (banner_.created && banner_.id == adUnitId) banner_.shown = false;
}

AdBannerView LocalAdNetwork::Banner() const {
  AdBannerView view;
  view.created = banner_.created;
  view.loaded = banner_.loaded;
  view.visible = banner_.created && banner_.loaded && banner_.shown;
  view.adUnitId = banner_.id;
  view.position = banner_.position;
  view.background = banner_.background;
  return view;
}

// A click counts only while the banner is drawn, so one arriving after HideBanner or before the
// load ends posts nothing.
void LocalAdNetwork::ClickBanner() {
  if (Banner().visible) Post(Note::Clicked, banner_.id, AdKind::Banner);
}

// Interstitials and rewarded videos -------------------------------------------------------------

LocalAdNetwork::Unit* LocalAdNetwork::FindUnit(std::string_view id, AdKind kind) {
  // Kind and id must both match, so the same id can stand for an interstitial unit and a rewarded
  // one with separate states. The returned pointer points into units_ and holds only until Load
  // adds another unit.
  for (Unit& u : units_) {
    if (u.kind == kind && u.id == id) return &u;
  }
  return nullptr;
}

const LocalAdNetwork::Unit* LocalAdNetwork::FindUnit(std::string_view id, AdKind kind) const {
  for (const Unit& u : units_) {
    if (u.kind == kind && u.id == id) return &u;
  }
  return nullptr;
}

void LocalAdNetwork::LoadInterstitial(std::string_view adUnitId) { Load(adUnitId, AdKind::Interstitial); }
void LocalAdNetwork::LoadRewardedAd(std::string_view adUnitId) { Load(adUnitId, AdKind::Rewarded); }

bool LocalAdNetwork::IsInterstitialReady(std::string_view adUnitId) const {
  const Unit* u = FindUnit(adUnitId, AdKind::Interstitial);
  return u != nullptr && u->state == LoadState::Ready;
}
bool LocalAdNetwork::IsRewardedAdReady(std::string_view adUnitId) const {
  const Unit* u = FindUnit(adUnitId, AdKind::Rewarded);
  return u != nullptr && u->state == LoadState::Ready;
}

void LocalAdNetwork::ShowInterstitial(std::string_view adUnitId) { Show(adUnitId, AdKind::Interstitial); }
void LocalAdNetwork::ShowRewardedAd(std::string_view adUnitId) { Show(adUnitId, AdKind::Rewarded); }

// Shared by both full-screen kinds. A repeated request for a unit that is loading or ready changes
// nothing and posts nothing; the caller hears only about the first.
void LocalAdNetwork::Load(std::string_view id, AdKind kind) {
  if (!initialized_) {
    Post(Note::LoadFailed, id, kind, {kAdErrorNotInitialized, "the SDK is not initialised"});
    return;
  }
  if (id.empty()) {
    Post(Note::LoadFailed, id, kind, {-1, "the ad unit id is empty"});
    return;
  }
  Unit* unit = FindUnit(id, kind);
  if (unit == nullptr) {
    // Units are made on first load and stay in the list. The pointer is taken after push_back
    // because growing the vector may move its elements.
    units_.push_back({std::string(id), kind});
    unit = &units_.back();
  }
  if (unit->state != LoadState::Idle) return;  // already loading or loaded
  unit->state = LoadState::Loading;
  unit->timer = behaviour_.loadDelaySeconds;
}

// Settles a load whose timer has run out. The first matching setting wins: failNextLoads, then
// loadFails, then noFill. With failNextLoads at 2, the next two loads to finish fail, whichever
// kind they are, and the third is decided by the other two settings. Banners do not come through
// here and leave the counter alone.
void LocalAdNetwork::FinishLoad(Unit& unit) {
  AdError error;
  if (behaviour_.failNextLoads > 0) {
    --behaviour_.failNextLoads;
    error = {behaviour_.loadErrorCode, behaviour_.loadErrorMessage};
  } else if (behaviour_.loadFails) {
    error = {behaviour_.loadErrorCode, behaviour_.loadErrorMessage};
  } else if (behaviour_.noFill) {
    error = {kAdErrorNoFill, "no fill"};
  } else {
    unit.state = LoadState::Ready;
    Post(Note::Loaded, unit.id, unit.kind);
    return;
  }
  // Back to Idle, so that a new Load call is accepted; nothing here retries by itself.
  unit.state = LoadState::Idle;
  Post(Note::LoadFailed, unit.id, unit.kind, std::move(error));
}

void LocalAdNetwork::Show(std::string_view id, AdKind kind) {
  // Checked before the unit is touched, so an ad refused because another is showing stays Ready
  // and can be shown later.
  if (overlay_.showing) {
    Post(Note::DisplayFailed, id, kind, {kAdErrorAlreadyShowing, "another ad is showing"});
    return;
  }
  Unit* unit = FindUnit(id, kind);
  if (unit == nullptr || unit->state != LoadState::Ready) {
    Post(Note::DisplayFailed, id, kind, {kAdErrorNotReady, "no ad is ready for this ad unit"});
    return;
  }
  unit->state = LoadState::Idle;  // a shown (or failed) ad is used up; the next one must load
  if (behaviour_.displayFails) {
    Post(Note::DisplayFailed, id, kind, {kAdErrorDisplayFailed, "local network: the ad failed to display"});
    return;
  }
  const double countdown =
      kind == AdKind::Rewarded ? behaviour_.rewardedCountdownSeconds : behaviour_.interstitialCountdownSeconds;
  // Starting from a fresh overlay also clears rewardGranted, which would otherwise keep a second
  // rewarded video from paying out.
  overlay_ = {};
  overlay_.showing = true;
  overlay_.kind = kind;
  overlay_.adUnitId = std::string(id);
  // A negative countdown counts as 0. An interstitial can then be closed at once, and a rewarded
  // video earns its reward in the next Update.
  overlay_.secondsLeft = std::max(0.0, countdown);
  // A rewarded video can always be left; leaving before its end forfeits the reward.
  overlay_.canClose = kind == AdKind::Rewarded || overlay_.secondsLeft <= 0;
  // The length is fixed at this moment, so changing the behaviour while an ad runs does not alter
  // its countdown.
  overlayDuration_ = overlay_.secondsLeft;
  overlayElapsed_ = 0;
  Post(Note::Displayed, id, kind);
}

// Closing a rewarded video before its countdown ends goes straight to Hide, so Hidden is posted
// with no Reward before it.
void LocalAdNetwork::CloseOverlay() {
  if (overlay_.showing && overlay_.canClose) Hide();
}

void LocalAdNetwork::ClickOverlay() {
  if (overlay_.showing) Post(Note::Clicked, overlay_.adUnitId, overlay_.kind);
}

void LocalAdNetwork::Hide() {
  // Copied because the reset wipes the id and kind that the Hidden note needs. The reset is what
  // lets the next Show through.
  const AdOverlay shown = overlay_;
  overlay_ = {};
  Post(Note::Hidden, shown.adUnitId, shown.kind);
}

// Time and delivery -----------------------------------------------------------------------------

void LocalAdNetwork::Update(double realDt) {
  // Negative time, and NaN, which fails the comparison, count as no time passed, so timers never
  // run backwards.
  const double dt = realDt > 0 ? realDt : 0;

  if (initializing_) {
    initTimer_ -= dt;
    if (initTimer_ <= kTimeSlack) {
      initializing_ = false;
      initialized_ = true;
      // The kind is a filler here; Deliver does not look at it for Initialized.
      Post(Note::Initialized, {}, AdKind::Banner);
    }
  }

  if (overlay_.showing) {
    overlayElapsed_ += dt;
    // Worked out from the total elapsed time: a 5 s ad that has run 2 s has 3 s left. The next
    // line turns a tiny or negative remainder into exactly 0.
    overlay_.secondsLeft = overlayDuration_ - overlayElapsed_;
    if (overlay_.secondsLeft <= kTimeSlack) overlay_.secondsLeft = 0;
    const bool rewarded = overlay_.kind == AdKind::Rewarded;
    // Imitates a viewer leaving halfway: a 10 s video hides at 5 s without a reward. It is tested
    // before the normal end, so a long frame that jumps from 4 s to 11 s still gives none. Once
    // the reward is granted this branch no longer applies.
    if (rewarded && behaviour_.videoClosedEarly && !overlay_.rewardGranted &&
        overlayElapsed_ >= overlayDuration_ / 2 - kTimeSlack) {
      Hide();
    } else if (overlay_.secondsLeft <= 0) {
      // Without autoClose the overlay stays up and this branch runs on every Update, so the flag
      // keeps the reward to one per showing. It is posted before Hide, so Reward is delivered
      // ahead of Hidden.
      if (rewarded && !overlay_.rewardGranted) {
        overlay_.rewardGranted = true;
        Post(Note::Reward, overlay_.adUnitId, overlay_.kind);
      }
      overlay_.canClose = true;
      if (behaviour_.autoClose) Hide();
    }
  }

  // FinishLoad only posts, and handlers run after this loop, so a handler that loads a new unit
  // cannot grow units_ while it is being walked.
  for (Unit& u : units_) {
    if (u.state != LoadState::Loading) continue;
    u.timer -= dt;
    if (u.timer <= kTimeSlack) FinishLoad(u);
  }

  if (banner_.created) {
    // One timer serves two phases, the load and then the wait for a refresh. With a refresh of 30
    // s and a load delay of 1 s, a new banner arrives about every 31 s.
    banner_.timer -= dt;
    if (banner_.loading && banner_.timer <= kTimeSlack) {
      banner_.loading = false;
      if (behaviour_.bannerFails) {
        // A failed refresh also takes the old banner off the screen. With loading and loaded both
        // false, neither branch runs again until CreateBanner starts a new load.
        banner_.loaded = false;
        Post(Note::LoadFailed, banner_.id, AdKind::Banner,
             {behaviour_.loadErrorCode, "local network: the banner failed to load"});
      } else {
        banner_.loaded = true;
        banner_.timer = behaviour_.bannerRefreshSeconds;
        Post(Note::Loaded, banner_.id, AdKind::Banner);
      }
    } else if (!banner_.loading && banner_.loaded && behaviour_.bannerRefreshSeconds > 0 &&
               banner_.timer <= kTimeSlack) {
      // The network's own refresh: the old banner stays on screen while the next one loads.
      banner_.loading = true;
      banner_.timer = behaviour_.loadDelaySeconds;
    }
  }

  // Deliver what was posted before this point; what the handlers post waits for the next Update.
  std::swap(pending_, delivering_);
  // The counts must change places along with their vectors. The delivering count was left at 0 by
  // the last Update, so new notes start again at slot 0.
  std::swap(pendingCount_, deliveringCount_);
  for (size_t i = 0; i < deliveringCount_; ++i) Deliver(delivering_[i]);
  // Only the count is reset; the slots and their strings stay for reuse.
  deliveringCount_ = 0;
}

// Reuses a slot when one is left and adds one otherwise. If pending_ has three slots and two are
// in use, the note goes into the third.
void LocalAdNetwork::Post(Note note, std::string_view id, AdKind kind, AdError error) {
  if (pendingCount_ == pending_.size()) pending_.emplace_back();
  Pending& p = pending_[pendingCount_++];
  p.note = note;
  p.info.adUnitId.assign(id);
  p.info.kind = kind;
  p.info.networkName.assign(kNetworkName);
  // Written even when there is no error, or the slot would still carry the code and message of an
  // earlier failure.
  p.error.code = error.code;
  p.error.message.assign(error.message);
}

void LocalAdNetwork::Deliver(const Pending& p) {
  const AdInfo& info = p.info;
  switch (p.note) {
    case Note::Initialized:
      OnSdkInitialized.Raise(AdSdkConfiguration{});
      return;
    case Note::Loaded:
      switch (info.kind) {
        case AdKind::Banner:
          OnBannerLoaded.Raise(info);
          return;
        case AdKind::Interstitial:
          OnInterstitialLoaded.Raise(info);
          return;
        case AdKind::Rewarded:
          OnRewardedLoaded.Raise(info);
          return;
      }
      return;
    case Note::LoadFailed:
      switch (info.kind) {
        case AdKind::Banner:
          OnBannerLoadFailed.Raise(info, p.error);
          return;
        case AdKind::Interstitial:
          OnInterstitialLoadFailed.Raise(info, p.error);
          return;
        case AdKind::Rewarded:
          OnRewardedLoadFailed.Raise(info, p.error);
          return;
      }
      return;
    case Note::Displayed:
      // Two branches are enough here and for DisplayFailed and Hidden, since those notes come only
      // from Show and Hide, which deal with full-screen ads.
      if (info.kind == AdKind::Rewarded) {
        OnRewardedDisplayed.Raise(info);
      } else {
        OnInterstitialDisplayed.Raise(info);
      }
      return;
    case Note::DisplayFailed:
      if (info.kind == AdKind::Rewarded) {
        OnRewardedDisplayFailed.Raise(info, p.error);
      } else {
        OnInterstitialDisplayFailed.Raise(info, p.error);
      }
      return;
    case Note::Clicked:
      switch (info.kind) {
        case AdKind::Banner:
          OnBannerClicked.Raise(info);
          return;
        case AdKind::Interstitial:
          OnInterstitialClicked.Raise(info);
          return;
        case AdKind::Rewarded:
          OnRewardedClicked.Raise(info);
          return;
      }
      return;
    case Note::Hidden:
      if (info.kind == AdKind::Rewarded) {
        OnRewardedHidden.Raise(info);
      } else {
        OnInterstitialHidden.Raise(info);
      }
      return;
    case Note::Reward:
      OnRewardedReceivedReward.Raise(info, AdReward{"reward", 1});
      return;
  }
}

}  // namespace bf
