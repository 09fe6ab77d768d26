#include "player/JoystickMovement.h"

#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace bf {

BF_REGISTER_COMPONENT(JoystickMovement) {
  r.Field("moveSpeed", &JoystickMovement::moveSpeed);
  r.Field("characterController", &JoystickMovement::characterController);
}

void TurnFacing(Transform& t, const Vector3& target, float smoothTime) {
  Vector3 current = t.forward();
  // The smoothing step moves a facing straight toward its target, so a target exactly behind
  // never turns it (the step only shortens it). Start such a turn a few degrees to the right.
  const Vector3 flatTarget = Vector3(target.x, 0.0f, target.z).Normalized();
  if (flatTarget.SqrMagnitude() > 0.0f &&
      Vector3::Dot(Vector3(current.x, 0.0f, current.z).Normalized(), flatTarget) < -0.999f)
    current = Quaternion::AngleAxis(5.0f, Vector3::up()) * current;
  Vector3 facing = Vector3::SmoothStepFromRest(current, target, smoothTime, Time::deltaTime());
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
