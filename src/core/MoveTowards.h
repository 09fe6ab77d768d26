#pragma once

#include "platform/scene/world.h"

namespace bf {

// Flies its object straight at target + offset, 20 units a second, never past it.
class MoveTowards : public Component {
 public:
  static constexpr float kSpeed = 20.0f;
  Ref<GameObject> target;
  Vector3 offset;

  void LateUpdate() override;
};

}  // namespace bf
