// A soldier's body that goes limp and is thrown when a blast kills it. While it lives the
// animation drives the bodies (kinematic); when thrown they fall free and the animator stops.
#pragma once

#include <vector>

#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

class Animator;
class Rigidbody;

class Ragdoll : public Component {
 public:
  static constexpr float kThrowDelay = 0.1f;
  static constexpr float kThrowStrength = 12.0f;
  static constexpr float kThrowLift = 8.0f;

  Ref<GameObject> root;  // carries the model's animator
  std::vector<Ref<Rigidbody>> bodies;
  Ref<Animator> animator;

  // Goes limp now and is thrown along dir a moment later.
  void ApplyForce(Vector3 dir);

  void Awake() override;

 private:
  Vector3 throwImpulse_;
};

}  // namespace bf
