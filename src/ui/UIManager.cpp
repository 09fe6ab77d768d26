/*
 * Reacts to game events by opening and closing building popups, and handles defeat, revival and
 * the rating prompt. A show request passes the `opened` gate, looks up the popup for the building
 * kind and makes it current; walking off the zone lowers the gate and closes that popup. A fallen
 * tower closes the current popup, turns the stick off and raises the respawn panel, which a
 * watched video or a reload of the scene ends. The subscriptions last from OnEnable to OnDisable.
 */
#include "ui/UIManager.h"

#include <string>

#include "core/EventsController.h"
#include "core/GameService.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "platform/base/log.h"
#include "platform/scene/registry.h"
#include "platform/ui/joystick.h"
#include "player/FollowTarget.h"
#include "services/Ads.h"
#include "services/Analytics.h"
#include "services/Rate.h"
#include "ui/BaseInfoPopup.h"
#include "ui/IPopup.h"
#include "ui/PopupInfo.h"
#include "ui/RewardCoinPopup.h"

namespace bf {

namespace {
constexpr const char* kRewarded = "rewarded";
// Key for the one lambda subscription: a lambda has no member pointer to match, so OnDisable
// removes it by this number.
constexpr std::uintptr_t kInputDisable = 1;
}  // namespace

BF_REGISTER_COMPONENT(UIManager) {
  r.Field("opened", &UIManager::opened);
  r.Field("baseInfoPopup", &UIManager::baseInfoPopup);
  r.Field("popupInfos", &UIManager::popupInfos);
  r.Field("respawnUI", &UIManager::respawnUI);
  r.Field("joystick", &UIManager::joystick);
  r.Field("currentPopup", &UIManager::currentPopup);
  r.Message("Revive", &UIManager::Revive);
  r.Message("Respawn", &UIManager::Respawn);
  r.Callable("UpgradeUIShow", [](UIManager& m, BaseType type) {
    m.UpgradeUIShow(type);
    // Checked after the call, since the request may have been refused or the popup kept shut.
    IPopup* p = m.currentPopup.get();
    return p && p->isOpened ? "opened " + p->gameObject()->Path() : std::string("nothing opened");
  });
  r.Callable("UpgradeUIDisable", &UIManager::UpgradeUIDisable);
  r.Callable("Revive", &UIManager::Revive);
  r.Callable("Respawn", &UIManager::Respawn);
  // Reports empty slots by position; InfoFor merely skips them, so that building kind would get no
  // popup.
  r.Validate([](const UIManager& m, std::vector<std::string>& errors) {
    for (size_t i = 0; i < m.popupInfos.size(); ++i)
      if (!m.popupInfos[i]) errors.push_back("popupInfos[" + std::to_string(i) + "]: found none, expected a PopupInfo");
  });
}

void UIManager::OnEnable() {
  EventsController::OnBaseCreateEvent.Subscribe(this, &UIManager::BaseCreateCallback);
  EventsController::OnUpgradeShowEvent.Subscribe(this, &UIManager::UpgradeUIShow);
  EventsController::OnUpgradeCloseEvent.Subscribe(this, &UIManager::UpgradeUIDisable);
  EventsController::OnPlayerTowerFallEvent.Subscribe(this, &UIManager::PlayerTowerFall);
  EventsController::OnReachHomeEvent.Subscribe(this, &UIManager::HomeReach);
  FloatingJoystick::OnInputDisableEvent.Subscribe(this, kInputDisable, [this](bool d) { OnInputDisable(d); });
}

// The events are static and not tied to this component's life, so each subscription made in
// OnEnable has its counterpart here.
void UIManager::OnDisable() {
  EventsController::OnBaseCreateEvent.Unsubscribe(this, &UIManager::BaseCreateCallback);
  EventsController::OnUpgradeShowEvent.Unsubscribe(this, &UIManager::UpgradeUIShow);
  EventsController::OnUpgradeCloseEvent.Unsubscribe(this, &UIManager::UpgradeUIDisable);
  EventsController::OnPlayerTowerFallEvent.Unsubscribe(this, &UIManager::PlayerTowerFall);
  EventsController::OnReachHomeEvent.Unsubscribe(this, &UIManager::HomeReach);
  FloatingJoystick::OnInputDisableEvent.Unsubscribe(this, kInputDisable);
}

PopupInfo* UIManager::InfoFor(BaseType baseType) const {
  PopupInfo* found = nullptr;
  for (const Ref<PopupInfo>& info : popupInfos)
    if (PopupInfo* i = info.get(); i && i->baseType == baseType) found = i;
  return found;
}

// ---------------------------------------------------------------- building popups

void UIManager::UpgradeUIShow(BaseType baseType) {
  // Repeated requests end here while the gate is up, including those that follow a building's
  // completion.
  if (opened) return;
  // Set even when an exclusive popup keeps this one shut: the next close or walk-off clears it.
  opened = true;
  PopupInfo* info = InfoFor(baseType);
  IPopup* popup = info ? info->popup.get() : nullptr;
  if (!popup) {
    // Opening whatever was current before would show another building's popup.
    Log(std::string("UIManager: no popup for the building kind ") + EnumName(baseType) +
        " (a PopupInfo with its baseType belongs in popupInfos)");
    return;
  }
  // Set before opening, so code reached from OpenPopup already finds the new popup as the current
  // one.
  currentPopup = popup;
  popup->OpenPopup();
}

// With the info card current this returns before `opened` is cleared, so building popups stay
// barred behind the card.
void UIManager::UpgradeUIDisable() {
  // Walking off a zone never closes the info card.
  if (currentPopup && currentPopup.get() == baseInfoPopup.get()) return;
  opened = false;
  // currentPopup is not reset, so a later walk-off calls CloseNotClicking on the same popup again.
  if (IPopup* p = currentPopup.get()) p->CloseNotClicking();
}

void UIManager::BaseCreateCallback(int index) {
  // A completion the card does not show (no slot position) must not shut the building popups.
  if (index < 0) return;
  // Raises the gate without opening a popup here: after index 2, for example, UpgradeUIShow
  // returns at once until the gate is lowered.
  if (!opened) opened = true;
}

void UIManager::SetCurrentPopup(IPopup* popup) { currentPopup = popup; }

// ---------------------------------------------------------------- defeat

bool UIManager::Defeated() const {
  // Read from the panel's own active flag, so there is no second state to keep in step; without a
  // panel the answer is false.
  const GameObject* panel = respawnUI.get();
  return panel && panel->activeSelf();
}

void UIManager::EnableJoystick(bool on) const {
  if (FloatingJoystick* j = joystick.get()) j->SetEnabled(on);
}

void UIManager::PlayerTowerFall() {
  if (IPopup* p = currentPopup.get()) p->ClosePopup();
  // Comes after the close, so the stick ends up off even if closing the popup switched it on.
  EnableJoystick(false);
  if (GameObject* panel = respawnUI.get()) panel->SetActive(true);
}

void UIManager::Revive() {
  Ads* ads = IPopup::AdService();
  // With no video ready the panel stays up, and the player can press again or restart.
  if (!ads || !ads->IsVideoAvailable()) {
    if (ads) ads->ShowNoAdsPopup();
    return;
  }
  if (Analytics* a = IPopup::AnalyticsService()) {
    a->VideoAdsAvailable(kRewarded, kRevivePlacement, "success");
    a->VideoAdsStarted(kRewarded, kRevivePlacement, "start");
  }
  // The completion may arrive after this manager is gone, so it holds a Ref and does nothing once
  // that is empty.
  ads->ShowVideoAd([self = Ref<UIManager>(this)](bool watched) {
    if (UIManager* m = self.get()) m->ReviveCompleted(watched);
  });
}

void UIManager::ReviveCompleted(bool watched) {
  // Reported before the early return, so a cancelled video is counted too.
  if (Analytics* a = IPopup::AnalyticsService())
    a->VideoAdsWatched(kRewarded, kRevivePlacement, watched ? "watched" : "cancel");
  if (!watched) return;  // the panel stays for another try or a restart
  // Listeners still find Defeated() true during this event, because the panel is hidden last.
  EventsController::RaisePlayerReviveEvent();
  EnableJoystick(true);
  if (GameObject* panel = respawnUI.get()) panel->SetActive(false);
}

void UIManager::Respawn() {
  // The same level from its start: nothing is spent and the level number stays.
  const int n = PPController::GetItem(PPKeys::LevelNo);
  if (Analytics* a = IPopup::AnalyticsService())
    a->LevelFinish(false, n, kLevelNamePrefix + std::to_string(n), a->GetLevelDuration(), false);
  if (Ads* ads = IPopup::AdService()) ads->CheckToShowInterstitialAd();
  // Last, so the report and the ad check run while the failed level is still loaded.
  world()->LoadScene(kMainScene);
}

// ---------------------------------------------------------------- camera and rating

void UIManager::OnInputDisable(bool disabled) {
  // Acts only when input goes off; switching it back on does not undo the zoom here.
  if (disabled && FollowTarget::Instance) FollowTarget::Instance->ZoomIn();
}

void UIManager::HomeReach() {
  Rate* rate = GameService::Instance ? GameService::Instance->Rate : nullptr;
  // ShowRate is tested first, so CheckForRating is not called on an arrival without a pending
  // prompt.
  if (!RewardCoinPopup::ShowRate || !rate || !rate->CheckForRating()) return;
  Helper::Wait(this, kRatePromptDelay, [] {
    // The service is looked up again because it may have gone during the two-second wait.
    if (GameService::Instance && GameService::Instance->Rate) GameService::Instance->Rate->ShowRatePopUp();
  });
}

}  // namespace bf
