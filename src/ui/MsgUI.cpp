#include "ui/MsgUI.h"

#include "core/EventsController.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(MsgUI) {
  r.Field("msgText", &MsgUI::msgText);
  r.Field("canvasGroup", &MsgUI::canvasGroup);
  r.Field("textColor", &MsgUI::textColor);
}

namespace {

Tween FadeGroup(UIGroup* g, float alpha, float duration) {
  return Tweens().To([g] { return g->alpha; }, [g](float a) { g->alpha = a; }, alpha, duration).SetTarget(g);
}

}  // namespace

void MsgUI::Awake() {
  if (UIGroup* g = canvasGroup.get()) g->alpha = 0;
}

void MsgUI::OnEnable() { EventsController::OnSendMsgEvent.Subscribe(this, &MsgUI::MsgReceived); }

void MsgUI::OnDisable() { EventsController::OnSendMsgEvent.Unsubscribe(this, &MsgUI::MsgReceived); }

void MsgUI::MsgReceived(std::string msg, int /*positive*/) {
  if (Text* t = msgText.get()) t->text = std::move(msg);
  UIGroup* g = canvasGroup.get();
  if (!g) return;
  Tweens().KillTarget(g);
  FadeGroup(g, 1, kFadeTime);
  FadeGroup(g, 0, kFadeTime).SetDelay(kShowTime);
}

}  // namespace bf
