/*
 * Runs an on/off switch that keeps its state in the store. Enabling loads the state and a click
 * flips it; both then go through ChangeToggleState, which saves, repaints and announces, in that
 * order.
 */
#include "audio/ToggleButton.h"

#include "core/EventsController.h"
#include "core/PPController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/registry.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"

namespace bf {

BF_REGISTER_COMPONENT(ToggleButton) {
  r.Field("toggleOn", &ToggleButton::toggleOn);
  r.Field("toggleOff", &ToggleButton::toggleOff);
  r.Field("toggleOnColor", &ToggleButton::toggleOnColor);
  r.Field("toggleOffColor", &ToggleButton::toggleOffColor);
  r.Field("button", &ToggleButton::button);
  r.Field("toggleType", &ToggleButton::toggleType);
  r.Field("state", &ToggleButton::state);
  r.Callable("Toggle", [](ToggleButton& t) {
    t.Toggle();
    return t.state ? "on" : "off";
  });
}

void ToggleButton::OnEnable() {
  // A switch of type None skips the load and starts from its `state` field.
  if (toggleType != ToggleType::None) state = Store().GetInt(PPController::ToggleKey(toggleType)) == 0;
  ChangeToggleState();
  if (Button* b = button.get()) {
    listening_ = b;
    // The listener holds a Ref, checked at each click, rather than a bare `this`.
    clickId_ = b->onClick.AddListener([self = Ref<ToggleButton>(this)] {
      if (ToggleButton* t = self.get()) t->Toggle();
    });
  }
}

// Only its own handler goes: a click sound on the same button keeps working after the switch
// was disabled and enabled again.
void ToggleButton::OnDisable() {
  if (Button* b = listening_.get()) b->onClick.RemoveListener(clickId_);
  listening_ = nullptr;
  clickId_ = 0;
}

void ToggleButton::Toggle() {
  state = !state;
  ChangeToggleState();
}

void ToggleButton::ChangeToggleState() {
  // Written before the events below are raised, so a listener that reads the store, as
  // HapticManager::IsHapticOn does, already sees the new state.
  Store().SetInt(PPController::ToggleKey(toggleType), state ? 0 : 1);
  if (Button* b = button.get()) {
    if (Image* image = b->image()) {
      image->sprite = state ? toggleOn : toggleOff;
      image->color = state ? toggleOnColor : toggleOffColor;
    }
  }
  OnToggle.Raise(state);
  EventsController::RaiseToggleButtonPressed(toggleType);
}

}  // namespace bf
