// The settings panel on the HUD: its button slides it in and out (a fade of the panel's group and
// an eighth of a turn of the button), and its link opens the privacy-policy page.
#pragma once

#include "platform/scene/object.h"

namespace bf {

class Button;
class UIGroup;

class SettingsUI : public Component {
 public:
  static constexpr float kDuration = 0.3f;  // seconds, both the fade and the turn
  static constexpr float kTurn = 45.0f;     // degrees about the button's own z

  Ref<UIGroup> canvasGroup;
  bool on = false;  // open

  void ToggleSettings(Button* button);
  // The privacy-policy address of the settings, through the device's page opener.
  void OpenPrivacy();

 private:
  Ref<Button> turned_;     // the button whose closed angle is known
  float closedAngle_ = 0;  // its local z turn with the panel closed
};

}  // namespace bf
