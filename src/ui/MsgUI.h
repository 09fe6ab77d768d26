#pragma once

#include <string>
#include <vector>

#include "platform/scene/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/group.h"

namespace bf {

// The banner line for game messages: it fades in, stays 3 s and fades out; a new message
// replaces the text at once and restarts the wait.
class MsgUI : public Component {
 public:
  static constexpr float kFadeTime = 0.3f;
  static constexpr float kShowTime = 3.0f;

  Ref<Text> msgText;
  Ref<UIGroup> canvasGroup;
  std::vector<Color> textColor;  // one per message type; every message keeps the label's colour

  void MsgReceived(std::string msg, int positive);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace bf
