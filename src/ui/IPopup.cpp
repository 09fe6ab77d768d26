#include "ui/IPopup.h"

#include "core/EventsController.h"
#include "core/GameService.h"
#include "core/Helper.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"
#include "platform/ui/group.h"
#include "platform/ui/joystick.h"
#include "player/FollowTarget.h"
#include "services/Ads.h"
#include "services/Analytics.h"
#include "ui/UIManager.h"

namespace bf {

namespace {
constexpr const char* kRewarded = "rewarded";
}  // namespace

BF_REGISTER_COMPONENT(IPopup) {
  r.Field("canvasGroup", &IPopup::canvasGroup);
  r.Field("isOpened", &IPopup::isOpened);
  r.Field("uIManager", &IPopup::uIManager);
  r.Message("OpenPopup", &IPopup::OpenPopup);
  r.Message("ClosePopup", &IPopup::ClosePopup);
  r.Callable("OpenPopup", [](IPopup& p) {
    p.OpenPopup();
    return p.isOpened ? "open" : "closed";
  });
  r.Callable("ClosePopup", [](IPopup& p) {
    p.ClosePopup();
    return p.isOpened ? "open" : "closed";
  });
  r.Callable("DoUpgrade", &IPopup::DoUpgrade);
  r.Callable("UpgradeWithVideo", &IPopup::UpgradeWithVideo);
  // The console's `raise OnCloseOtherPopupEvent PATH` finds the popup on the object named.
  EventsController::popupFromObject = [](GameObject* go) -> IPopup* { return go->GetComponent<IPopup>(); };
}

Ads* IPopup::AdService() { return GameService::Instance ? GameService::Instance->Ads : nullptr; }

Analytics* IPopup::AnalyticsService() { return GameService::Instance ? GameService::Instance->Analytics : nullptr; }

FloatingJoystick* IPopup::Joystick() const {
  UIManager* m = uIManager.get();
  return m ? m->joystick.get() : nullptr;
}

// ---------------------------------------------------------------- moments

void IPopup::Awake() {
  canvasGroup = GetComponent<UIGroup>();
  uIManager = gameObject()->GetComponentInParent<UIManager>(true);
  // Popups hear these from creation to destruction, not only while enabled: a closed popup is
  // still an enabled one, and the defeat must reach every popup.
  EventsController::OnPlayerTowerFallEvent.Subscribe(this, &IPopup::PlayerTowerFall);
  EventsController::OnCloseOtherPopupEvent.Subscribe(this, &IPopup::CloseMyPopup);
}

void IPopup::OnDestroy() {
  EventsController::OnPlayerTowerFallEvent.Unsubscribe(this, &IPopup::PlayerTowerFall);
  EventsController::OnCloseOtherPopupEvent.Unsubscribe(this, &IPopup::CloseMyPopup);
}

void IPopup::Start() {
  SetInteractable(false);
  isOpened = false;
  transform()->SetLocalScale(Vector3::zero());
}

// ---------------------------------------------------------------- open and close

void IPopup::SetInteractable(bool on) {
  if (UIGroup* g = canvasGroup.get()) g->interactable = on;
}

bool IPopup::Interactable() const {
  const UIGroup* g = canvasGroup.get();
  return g && g->interactable;
}

Tween IPopup::ScaleTo(float end, Ease ease) {
  // Only the popup's own scale tweens run on its object; a new one replaces the last, unfinished.
  KillTweens(gameObject());
  return DOScale(transform(), end, kTweenTime).SetEase(ease);
}

void IPopup::OpenPopup() {
  if (IPopup* holder = LastPopup.get(); holder && holder != this) return;
  SetInteractable(true);
  if (UIGroup* g = canvasGroup.get()) g->alpha = 1;
  isOpened = true;
  ScaleTo(1, Ease::OutBack);
  // The player finishes the current stroke; the stick switches off at the next finger lift.
  if (FloatingJoystick* j = Joystick()) j->disableOnPointerUp = true;
  OnPopupOpen();
}

void IPopup::CloseNotClicking() { ClosePopup(); }

void IPopup::ClosePopup() {
  if (!isOpened) return;
  // A popup that switched its controls off itself (before a video) asks for no interstitial.
  if (Interactable())
    Helper::Wait(this, kInterstitialDelay, [] {
      if (Ads* ads = AdService()) ads->CheckToShowInterstitialAd();
    });
  SetInteractable(false);
  isOpened = false;
  ScaleTo(0, Ease::InBack).OnComplete([self = Ref<IPopup>(this)] {
    if (IPopup* p = self.get()) p->CloseCompleted();
  });
}

void IPopup::ReleaseInput() {
  UIManager* m = uIManager.get();
  if (m) m->opened = false;
  if (FloatingJoystick* j = Joystick()) {
    j->disableOnPointerUp = false;
    // A popup closed by the defeat finishes closing after the manager switched the stick off.
    if (!m->Defeated()) j->SetEnabled(true);
  }
}

void IPopup::CloseCompleted() {
  ReleaseInput();
  OnPopupClose();
}

void IPopup::CloseMyPopup(IPopup* popup) {
  if (popup != this) OnCloseForOtherPopup();
}

void IPopup::PlayerTowerFall() { ClosePopup(); }

void IPopup::ZoomInWhenStill() {
  FloatingJoystick* j = Joystick();
  if (!j) return;
  j->zoomCallback = true;
  if (j->Direction().Magnitude() <= kStillStick) j->DisableInput();
}

void IPopup::ZoomBackOut() {
  if (FloatingJoystick* j = Joystick()) j->zoomCallback = false;
  if (FollowTarget::Instance) FollowTarget::Instance->ZoomOut();
}

// ---------------------------------------------------------------- video

void IPopup::UpgradeWithVideo(int index, const std::string& adPlacement) {
  Ads* ads = AdService();
  if (!ads || !ads->IsVideoAvailable()) {
    if (ads) ads->ShowNoAdsPopup();
    return;
  }
  if (Analytics* a = AnalyticsService()) {
    a->VideoAdsAvailable(kRewarded, adPlacement, "success");
    a->VideoAdsStarted(kRewarded, adPlacement, "start");
  }
  ads->ShowVideoAd([self = Ref<IPopup>(this), index, adPlacement](bool watched) {
    if (IPopup* p = self.get()) p->VideoCompleted(index, adPlacement, watched);
  });
}

void IPopup::VideoCompleted(int index, const std::string& adPlacement, bool watched) {
  if (Analytics* a = AnalyticsService()) a->VideoAdsWatched(kRewarded, adPlacement, watched ? "watched" : "cancel");
  if (!watched) {
    OnVideoNotWatched();
    return;
  }
  OnSawVideoAd();
  DoUpgrade(index);
}

}  // namespace bf
