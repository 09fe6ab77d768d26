#pragma once

#include "platform/scene/world.h"

namespace bf {

// Spins its object about the z axis: its own when isSelf, the world's otherwise.
class ZRotation : public Component {
 public:
  float rotationSpeed = 20.0f;  // degrees per second
  bool isSelf = false;

  void Update() override;
};

}  // namespace bf
