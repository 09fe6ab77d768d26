/*
 * Turns the object each frame by rotationSpeed times the frame time: 20 degrees per second gives 1
 * degree in a 0.05 s frame.
 */
#include "core/ZRotation.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(ZRotation) {
  r.Field("rotationSpeed", &ZRotation::rotationSpeed);
  r.Field("isSelf", &ZRotation::isSelf);
}

void ZRotation::Update() {
  Quaternion spin = Quaternion::AngleAxis(rotationSpeed * Time::deltaTime(), Vector3::forward());
  Transform* t = transform();
  // Multiplying on the right spins about the object's own z, on the left about the world's.
  if (isSelf)
    t->SetLocalRotation(t->localRotation() * spin);
  else
    t->SetRotation(spin * t->rotation());
}

}  // namespace bf
