#pragma once

#include "platform/scene/world.h"

namespace bf {

// Copies another object's world rotation and position, with offsets, after every frame.
class MirrorTransform : public Component {
 public:
  Ref<GameObject> copyFrom;
  bool mirrorPosition = true;
  bool mirrorRotation = true;
  Vector3 offset;
  Vector3 rotationOffset;

  void LateUpdate() override;
};

}  // namespace bf
