/*
 * Runs the level-end reward, from taking the screen to paying the coins. The popup event closes
 * the other popups, claims LastPopup and opens this one after a delay; the player then takes the
 * plain amount or a video's multiple of it. Closing moves the multiplier on, frees the screen and
 * settles the rating prompt and the next attack. CoinMultiplier, HasShownReward and ShowRate are
 * static, and the multiplier is also stored through PPController.
 */
#include "ui/RewardCoinPopup.h"

#include "battle/AIManager.h"
#include "core/ALife.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/GameService.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "platform/scene/registry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "services/Ads.h"
#include "services/Rate.h"
#include "ui/UpgradeAd.h"

namespace bf {

BF_REGISTER_COMPONENT(RewardCoinPopup) {
  r.Base<IPopup>();
  r.Field("upgradeAd", &RewardCoinPopup::upgradeAd);
  r.Field("earned", &RewardCoinPopup::earned);
  r.Field("toEarn", &RewardCoinPopup::toEarn);
  r.Field("noThanks", &RewardCoinPopup::noThanks);
  r.Field("moneyEarnedInLevel", &RewardCoinPopup::moneyEarnedInLevel);
  r.Field("reachedHome", &RewardCoinPopup::reachedHome);
  r.Message("OnTakeRewardPressed", &RewardCoinPopup::OnTakeRewardPressed);
  r.Message("OnNoThanksPressed", &RewardCoinPopup::OnNoThanksPressed);
  r.Callable("OnTakeRewardPressed", &RewardCoinPopup::OnTakeRewardPressed);
  r.Callable("OnNoThanksPressed", &RewardCoinPopup::OnNoThanksPressed);
  r.Callable("CoinMultiplier", [](RewardCoinPopup&) { return RewardCoinPopup::CoinMultiplier; });
  r.Callable("HasShownReward", [](RewardCoinPopup&) { return RewardCoinPopup::HasShownReward ? "true" : "false"; });
  r.Callable("ShowRate", [](RewardCoinPopup&) { return RewardCoinPopup::ShowRate ? "true" : "false"; });
}

namespace {

Rate* RateService() { return GameService::Instance ? GameService::Instance->Rate : nullptr; }

Vector3 PlayerPosition() {
  const ALife* life = DataManager::Instance ? DataManager::Instance->playerLife.get() : nullptr;
  return life ? life->transform()->position() : Vector3::zero();
}

void ShowRatePrompt() {
  if (Rate* rate = RateService()) rate->ShowRatePopUp();
}

void SetShown(GameObject* go, bool on) {
  if (go) go->SetActive(on);
}

}  // namespace

int RewardCoinPopup::NextMultiplier(int multiplier) {
  // The 1 that DoUpgrade leaves after a paid video leads back into 3, 5, 7; 7 and unlisted values
  // stay as they are.
  switch (multiplier) {
    case 1:
      return 3;
    case 3:
      return 5;
    case 5:
      return 7;
    default:
      return multiplier;
  }
}

int RewardCoinPopup::StoredMultiplier() {
  const int stored = PPController::GetItem(PPKeys::CoinMultiplier);
  // Stored values up to 2, among them the 1 written by DoUpgrade, read as the first multiplier.
  return stored <= 2 ? kFirstMultiplier : stored;
}

// ---------------------------------------------------------------- moments

void RewardCoinPopup::Start() {
  IPopup::Start();
  if (UpgradeAd* ad = upgradeAd.get()) ad->AddButtonListener(kPlacement);
  // The flag is static and outlives the popup: left set by an earlier level, it would make
  // ShowRewardCoinPopup return at once.
  HasShownReward = false;
}

void RewardCoinPopup::OnEnable() {
  CoinMultiplier = StoredMultiplier();
  EventsController::OnReachHomeEvent.Subscribe(this, &RewardCoinPopup::HomeReach);
  EventsController::OnRewardCoinPopupEvent.Subscribe(this, &RewardCoinPopup::ShowRewardCoinPopup);
}

void RewardCoinPopup::OnDisable() {
  EventsController::OnReachHomeEvent.Unsubscribe(this, &RewardCoinPopup::HomeReach);
  EventsController::OnRewardCoinPopupEvent.Unsubscribe(this, &RewardCoinPopup::ShowRewardCoinPopup);
  Ads::OnRewardedVideoHidden.Unsubscribe(this, &RewardCoinPopup::VideoHidden);
  awaitingVideo_ = false;
}

void RewardCoinPopup::HomeReach() { reachedHome = true; }

// ---------------------------------------------------------------- taking the screen

void RewardCoinPopup::ShowRewardCoinPopup() {
  // Already up: a second request would hide its controls and never show them again.
  if (HasShownReward) return;
  EventsController::RaiseCloseOtherPopupEvent(this);
  // Claimed before the delay, so no other popup can open between the request and this one's
  // opening.
  LastPopup = Ref<IPopup>(this);
  ShowRate = false;
  moneyEarnedInLevel = DataManager::EnemyTownHallRewardCoin;
  if (UpgradeAd* ad = upgradeAd.get()) SetShown(ad->gameObject(), false);
  if (Text* t = noThanks.get()) SetShown(t->gameObject(), false);
  Helper::Wait(this, kTakeScreenDelay, [self = Ref<RewardCoinPopup>(this)] {
    RewardCoinPopup* p = self.get();
    if (!p) return;
    if (FloatingJoystick* j = p->Joystick()) j->DisableInput();
    // Two requests in the same half second open it once.
    if (!HasShownReward) p->OpenPopup();
  });
}

void RewardCoinPopup::OnPopupOpen() {
  // Cleared here so that OnPopupClose sees only an arrival home that happened while the popup was
  // up.
  reachedHome = false;
  moneyEarnedInLevel = DataManager::EnemyTownHallRewardCoin;
  HasShownReward = true;
  Helper::Wait(this, kClaimShowDelay, [ad = upgradeAd] {
    if (UpgradeAd* a = ad.get()) SetShown(a->gameObject(), true);
  });
  Helper::Wait(this, kNoThanksShowDelay, [text = noThanks] {
    if (Text* t = text.get()) SetShown(t->gameObject(), true);
  });
  UpdateInfo();
  // Only the stored value moves on; the popup still offers the current one. At x3 it stores 5, and
  // a decline then steps CoinMultiplier from 3 to the same 5, so nothing is skipped.
  SaveMultiplier();
}

void RewardCoinPopup::UpdateInfo() {
  if (Text* t = earned.get()) t->text = "+" + std::to_string(moneyEarnedInLevel);
  if (UpgradeAd* ad = upgradeAd.get())
    if (Text* t = ad->descText.get()) t->text = "Claim x" + std::to_string(CoinMultiplier);
  if (Text* t = toEarn.get()) t->text = std::to_string(moneyEarnedInLevel * CoinMultiplier);
}

// A player who leaves the game with the popup up meets the next multiplier in the next level.
void RewardCoinPopup::SaveMultiplier() {
  PPController::SetItem(PPKeys::CoinMultiplier, NextMultiplier(CoinMultiplier));
}

// ---------------------------------------------------------------- the choices

void RewardCoinPopup::OnNoThanksPressed() {
  if (!isOpened) return;
  const int amount = moneyEarnedInLevel;
  // The event shows the gain at once, while the coins themselves are added after the delay.
  EventsController::RaisePlayerGetCoinEvent(amount, PlayerPosition());
  Helper::Wait(this, kDeclinePayDelay, [amount] { PPController::AddCoin(amount); });
  ClosePopup();
}

void RewardCoinPopup::OnTakeRewardPressed() { UpgradeWithVideo(0, kPlacement); }

void RewardCoinPopup::UpgradeWithVideo(int index, const std::string& adPlacement) {
  if (!isOpened) return;
  // Neither choice can be pressed while the video is up, so the reward can't be both declined and
  // claimed.
  SetInteractable(false);
  Ads* ads = AdService();
  if (!ads || !ads->IsVideoAvailable()) {
    // The no-video notice shows; the decline must stay possible.
    IPopup::UpgradeWithVideo(index, adPlacement);
    ControlsBack();
    return;
  }
  // Set before the video is asked for, so that a completion clearing it can't be overwritten
  // afterwards.
  awaitingVideo_ = true;
  // Removing the handler first keeps it to one subscription when an earlier attempt's hide never
  // arrived.
  Ads::OnRewardedVideoHidden.Unsubscribe(this, &RewardCoinPopup::VideoHidden);
  Ads::OnRewardedVideoHidden.Subscribe(this, &RewardCoinPopup::VideoHidden);
  IPopup::UpgradeWithVideo(index, adPlacement);
}

void RewardCoinPopup::OnVideoNotWatched() { ControlsBack(); }

void RewardCoinPopup::VideoHidden() {
  Ads::OnRewardedVideoHidden.Unsubscribe(this, &RewardCoinPopup::VideoHidden);
  // Left early: no callback comes. Give a reward reported just after the hide its moment first.
  Helper::Wait(
      this, kVideoClosedGrace,
      [self = Ref<RewardCoinPopup>(this)] {
        // If the flag is still set after the grace time, neither a reward nor a failure was
        // reported, and the player gets the buttons back.
        if (RewardCoinPopup* p = self.get(); p && p->awaitingVideo_) p->ControlsBack();
      },
      true);
}

void RewardCoinPopup::ControlsBack() {
  awaitingVideo_ = false;
  // A popup closed in the meantime must stay non-interactive.
  if (isOpened) SetInteractable(true);
}

void RewardCoinPopup::DoUpgrade(int /*index*/) {
  awaitingVideo_ = false;
  // Worked out before the close, because OnPopupClose changes CoinMultiplier, and captured by
  // value for the delayed payment: 200 earned at x5 pays 1000 whatever the multiplier is by then.
  const int amount = moneyEarnedInLevel * CoinMultiplier;
  EventsController::RaisePlayerGetCoinEvent(amount, PlayerPosition());
  Helper::Wait(this, kVideoPayDelay, [amount] { PPController::AddCoin(amount); });
  // Interaction is normally still off from UpgradeWithVideo, so this close asks for no
  // interstitial on top of the video just watched.
  ClosePopup();
  CoinMultiplier = 1;
  PPController::SetItem(PPKeys::CoinMultiplier, CoinMultiplier);
}

// ---------------------------------------------------------------- closing

void RewardCoinPopup::OnPopupClose() {
  CoinMultiplier = NextMultiplier(CoinMultiplier);
  PPController::SetItem(PPKeys::CoinMultiplier, CoinMultiplier);
  if (PPController::GetItem(PPKeys::RateFirstTowerFall) == 0) {
    ShowRate = false;
    // Marked before the prompt appears, so this first-time prompt is scheduled only once.
    PPController::SetItem(PPKeys::RateFirstTowerFall, 1);
    Helper::Wait(this, kRatePromptDelay, ShowRatePrompt);
  }
  // The player is already home, so the attack countdown has to be started from here. AIManager is
  // looked up when the delay ends, and without one nothing starts.
  if (reachedHome) {
    ShowRate = false;
    if (Rate* rate = RateService(); rate && rate->CheckForRating())
      Helper::Wait(this, kRatePromptDelay, ShowRatePrompt);
    Helper::Wait(this, kCountdownDelay, [] {
      if (AIManager::Instance) AIManager::Instance->StartAttackIn(kAttackIn);
    });
  } else {
    ShowRate = true;
  }
  HasShownReward = false;
  // Until this is emptied, OpenPopup does nothing for every other popup.
  LastPopup = Ref<IPopup>();
  reachedHome = false;
}

}  // namespace bf
