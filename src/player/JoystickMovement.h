#pragma once

#include "platform/scene/object.h"

namespace bf {

class CharacterController;

// The motor of the player character: walks it at a fixed speed along a ground-plane direction
// and turns its facing after the direction.
class JoystickMovement : public Component {
 public:
  static constexpr float kTurnSmoothTime = 0.02f;

  float moveSpeed = 5;                           // units per second, whatever the push of the stick
  Ref<CharacterController> characterController;  // found at creation

  // A zero direction leaves position and facing alone.
  void Move(const Vector3& direction);

  void Awake() override;
};

// One smoothing step of the facing toward target, started from rest; a step that would leave
// no facing at all keeps the old one.
void TurnFacing(Transform& t, const Vector3& target, float smoothTime);

}  // namespace bf
