/*
 * Shows a card with a building kind's heading and text when the base-create event arrives.
 * BaseCreateCallback keeps the kind in lastIndex, takes UIManager's currentPopup, fills the labels
 * and opens the card. ClosePopup replaces the shared closing path: it shrinks the card, frees the
 * input when the tween ends, and uses the kept lastIndex to decide whether to start the wave
 * countdown.
 */
#include "ui/BaseInfoPopup.h"

#include "battle/AIManager.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "platform/base/log.h"
#include "platform/scene/registry.h"
#include "platform/ui/graphic.h"
#include "ui/PopupInfo.h"
#include "ui/UIManager.h"

namespace bf {

BF_REGISTER_COMPONENT(BaseInfoPopup) {
  r.Base<IPopup>();
  r.Field("title", &BaseInfoPopup::title);
  r.Field("info", &BaseInfoPopup::info);
  r.Field("lastIndex", &BaseInfoPopup::lastIndex);
  r.Callable("BaseCreateCallback", &BaseInfoPopup::BaseCreateCallback);
}

void BaseInfoPopup::OnEnable() {
  EventsController::OnBaseCreateEvent.Subscribe(this, &BaseInfoPopup::BaseCreateCallback);
  EventsController::OnPlayerTowerFallEvent.Subscribe(this, &BaseInfoPopup::CardTowerFall);
}

void BaseInfoPopup::OnDisable() {
  EventsController::OnBaseCreateEvent.Unsubscribe(this, &BaseInfoPopup::BaseCreateCallback);
  EventsController::OnPlayerTowerFallEvent.Unsubscribe(this, &BaseInfoPopup::CardTowerFall);
}

// IPopup subscribes to the same event in Awake and also ends in ClosePopup, so a defeat can call
// it twice; the isOpened check there turns the second call into nothing.
void BaseInfoPopup::CardTowerFall() { ClosePopup(); }

void BaseInfoPopup::BaseCreateCallback(int index) {
  // A negative kind leaves lastIndex and the current popup as they were.
  if (index < 0) return;
  UIManager* m = uIManager.get();
  if (m) m->currentPopup = this;
  lastIndex = index;
  // The slot's position in the tutorial's list equals its kind's number.
  if (m)
    for (const Ref<PopupInfo>& entry : m->popupInfos)
      if (PopupInfo* p = entry.get(); p && static_cast<int>(p->baseType) == index) SetText(p->title, p->desc);
  OpenPopup();
}

void BaseInfoPopup::SetText(const std::string& myTitle, const std::string& myInfo) {
  if (Text* t = title.get()) t->text = myTitle;
  if (Text* t = info.get()) t->text = myInfo;
}

void BaseInfoPopup::ClosePopup() {
  if (!isOpened) return;
  SetInteractable(false);
  isOpened = false;
  // The claim on currentPopup is dropped after the shrink, and only if this card still holds it,
  // since another popup may have taken it meanwhile.
  ScaleTo(0, Ease::InBack).OnComplete([self = Ref<BaseInfoPopup>(this)] {
    BaseInfoPopup* card = self.get();
    if (!card) return;
    if (UIManager* m = card->uIManager.get(); m && m->currentPopup.get() == card) m->currentPopup = nullptr;
    card->ReleaseInput();
  });
  if (lastIndex == kSwordsmanBarrack)
    Helper::Wait(this, kAttackDelay, [] {
      if (AIManager::Instance) AIManager::Instance->StartAttackIn(kAttackIn);
    });
}

void BaseInfoPopup::DoUpgrade(int index) {
  Log("BaseInfoPopup.DoUpgrade(" + std::to_string(index) + "): the info card has no upgrade; nothing done");
}

}  // namespace bf
