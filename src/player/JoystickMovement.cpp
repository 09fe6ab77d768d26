#include "player/JoystickMovement.h"

#include "platform/physics_components.h"
#include "platform/registry.h"
#include "platform/world.h"

namespace bf {

BF_REGISTER_COMPONENT(JoystickMovement) {
  r.Field("moveSpeed", &JoystickMovement::moveSpeed);
  r.Field("characterController", &JoystickMovement::characterController);
}

void TurnFacing(Transform& t, const Vector3& target, float smoothTime) {
  Vector3 facing = Vector3::SmoothStepFromRest(t.forward(), target, smoothTime, Time::deltaTime());
  // Exactly opposite facings can cancel out; a zero facing has no rotation to give.
  if (facing.SqrMagnitude() < 1e-12f) return;
  t.SetForward(facing);
}

void JoystickMovement::Awake() { characterController = GetComponent<CharacterController>(); }

void JoystickMovement::Move(const Vector3& direction) {
  if (direction == Vector3::zero()) return;
  if (CharacterController* mover = characterController.get(); mover && mover->enabled())
    mover->SimpleMove(direction.Normalized() * moveSpeed);
  TurnFacing(*transform(), direction, kTurnSmoothTime);
}

}  // namespace bf
