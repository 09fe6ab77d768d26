#pragma once

#include "platform/scene/world.h"

namespace bf {

// On enable, turns its object by rotateSpeed (local Euler degrees) over duration; with isLoop it
// keeps adding the same turn forever.
class RotateAnim : public Component {
 public:
  Vector3 rotateSpeed;
  float duration = 0.3f;
  float delay = 0;  // kept for scene data; the turn starts at once
  Ease easeType = Ease::OutBack;
  bool isLoop = false;
  float loopDuration = 1;  // kept for scene data

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
};

}  // namespace bf
