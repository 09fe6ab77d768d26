// Put next to a button: every click plays the audio manager's click while the sound switch is on.
#pragma once

#include <cstdint>

#include "platform/scene/object.h"

namespace bf {

class Button;

class PlayButtonClickAudio : public Component {
 public:
  Ref<Button> button;  // the button on the same object, found at creation

  void PlayClick();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  Ref<Button> listening_;
  std::uintptr_t clickId_ = 0;
};

}  // namespace bf
