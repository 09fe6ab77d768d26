#pragma once

#include <string>

#include "core/PPKeys.h"
#include "platform/scene/world.h"
#include "platform/ui/graphic.h"

namespace bf {

// A HUD label that shows one stored number (coins, bricks, ...) in compact form. It polls the
// store rather than listening, since many writers change these numbers and none raise an event.
class StoredValueText : public Component {
 public:
  static constexpr float kRefreshPeriod = 0.2f;

  Ref<Text> label;  // the label on this object when not set
  PPKeys key = PPKeys::Rock;
  std::string prefix;

  void CustomUpdate();

  void Awake() override;
  void Start() override;
};

}  // namespace bf
