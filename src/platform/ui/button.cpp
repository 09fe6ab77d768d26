/*
 * Runs a button's bound calls and click handlers, and works out its look from whether it is
 * pressed and can be clicked. CurrentTint and CurrentScale ask IsInteractable afresh at every
 * call, so a button blocked while held loses its pressed look at once. Click does not ask it, so a
 * caller that needs the check makes it first. The registration exposes the data fields and a Click
 * callable; the pressed state and the run-time handlers stay out of it.
 */
#include "platform/ui/button.h"

#include "platform/scene/registry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/group.h"

// The numbers follow the order of the enumerators in the header, so a reordering there has to be
// repeated here.
BF_ENUM_NAMES(bf::MessageArgType, {{"None", 0}, {"Int", 1}, {"Float", 2}, {"String", 3}, {"Object", 4}});
BF_ENUM_NAMES(bf::ButtonTransition, {{"None", 0}, {"ColorTint", 1}, {"Scale", 2}});

namespace bf {

template <>
struct StructFields<ButtonCall> {
  static void Describe(StructTable<ButtonCall>& t) {
    t.Field("target", &ButtonCall::target)
        .Field("message", &ButtonCall::message)
        .Field("argType", &ButtonCall::argType)
        .Field("intArg", &ButtonCall::intArg)
        .Field("floatArg", &ButtonCall::floatArg)
        .Field("stringArg", &ButtonCall::stringArg)
        .Field("objectArg", &ButtonCall::objectArg);
  }
};

bool Button::IsInteractable() const {
  return interactable && isActiveAndEnabled() && UIGroup::AllowsInteraction(gameObject());
}

void Button::Click() {
  for (size_t i = 0; i < onClickCalls.size(); ++i) {
    const ButtonCall& call = onClickCalls[i];
    GameObject* target = call.target.get();
    // A call without a target object or a message name is skipped, and the calls after it still
    // run.
    if (!target || call.message.empty()) continue;
    MessageArg arg;
    switch (call.argType) {
      case MessageArgType::None:
        break;
      case MessageArgType::Int:
        arg = MessageArg::Int(call.intArg);
        break;
      case MessageArgType::Float:
        arg = MessageArg::Float(call.floatArg);
        break;
      case MessageArgType::String:
        arg = MessageArg::String(call.stringArg);
        break;
      case MessageArgType::Object:
        arg = MessageArg::Obj(call.objectArg.get());
        break;
    }
    target->SendMessage(call.message, arg);
  }
  onClick.Invoke();
}

Graphic* Button::graphic() const {
  if (Graphic* g = targetGraphic.get()) return g;
  return GetComponent<Graphic>();
}

Image* Button::image() const {
  // A target that is not an Image, such as a Text, fails the cast, so the button's own object is
  // searched instead.
  if (auto* i = dynamic_cast<Image*>(targetGraphic.get())) return i;
  return GetComponent<Image>();
}

Color Button::CurrentTint() const {
  if (transition != ButtonTransition::ColorTint) return Color::white();
  // Tested before pressed_, so a held button that gets disabled shows disabledColor, not
  // pressedColor.
  if (!IsInteractable()) return disabledColor;
  return pressed_ ? pressedColor : normalColor;
}

float Button::CurrentScale() const {
  return transition == ButtonTransition::Scale && pressed_ && IsInteractable() ? pressedScale : 1.0f;
}

BF_REGISTER_COMPONENT(Button) {
  r.Field("interactable", &Button::interactable);
  r.Field("onClickCalls", &Button::onClickCalls);
  r.Field("transition", &Button::transition);
  r.Field("targetGraphic", &Button::targetGraphic);
  r.Field("normalColor", &Button::normalColor);
  r.Field("pressedColor", &Button::pressedColor);
  r.Field("disabledColor", &Button::disabledColor);
  r.Field("pressedScale", &Button::pressedScale);
  r.Callable("Click", [](Button& b) {
    b.Click();
    return "clicked";
  });
}

}  // namespace bf
