#pragma once

#include "platform/scene/world.h"

namespace bf {

// On screens at least twice as tall as wide, moves its UI element 90 units down, clear of a notch.
class NotchOffset : public Component {
 public:
  static constexpr float kOffset = 90.0f;
  void Awake() override;
};

}  // namespace bf
