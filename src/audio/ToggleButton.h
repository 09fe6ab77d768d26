// A settings switch bound to one ToggleType: its state lives in the store under the toggle's name
// (0 on, 1 off, absent reads on), its button shows the on or off picture, and every state it sets
// is announced, on its own OnToggle and on the hub's toggle event, also the one it sets each time
// it is enabled.
#pragma once

#include <cstdint>
#include <string>

#include "core/GameTypes.h"
#include "platform/base/event.h"
#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

class Button;

class ToggleButton : public Component {
 public:
  // The two pictures: a sprite and its tint (the sprites are drawn shapes, so the tint is part of
  // the picture).
  std::string toggleOn;
  std::string toggleOff;
  Color toggleOnColor = Color::white();
  Color toggleOffColor = Color::white();
  Ref<Button> button;
  ToggleType toggleType = ToggleType::None;
  bool state = true;  // on

  // Raised with the state (true = on) on every state set.
  Event<bool> OnToggle;

  // Stores the state, shows its picture and announces it.
  void ChangeToggleState();
  // What a click does: flip, then apply.
  void Toggle();

  void OnEnable() override;
  void OnDisable() override;

 private:
  Ref<Button> listening_;
  std::uintptr_t clickId_ = 0;
};

}  // namespace bf
