#include "ui/MsgUI.h"

#include "core/EventsController.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"
#include "platform/ui/group_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(MsgUI) {
  r.Field("msgText", &MsgUI::msgText);
  r.Field("canvasGroup", &MsgUI::canvasGroup);
  r.Field("textColor", &MsgUI::textColor);
}

void MsgUI::Awake() {
  if (UIGroup* g = canvasGroup.get()) g->alpha = 0;
}

void MsgUI::OnEnable() { EventsController::OnSendMsgEvent.Subscribe(this, &MsgUI::MsgReceived); }

void MsgUI::OnDisable() { EventsController::OnSendMsgEvent.Unsubscribe(this, &MsgUI::MsgReceived); }

void MsgUI::MsgReceived(std::string msg, int /*positive*/) {
  if (Text* t = msgText.get()) t->text = std::move(msg);
  UIGroup* g = canvasGroup.get();
  if (!g) return;
  // The fades are the group's own, so a new message stops only them, not other tweens of its object.
  Tweens().KillTarget(g);
  DOFade(g, 1, kFadeTime).SetTarget(g);
  DOFade(g, 0, kFadeTime).SetTarget(g).SetDelay(kShowTime);
}

}  // namespace bf
