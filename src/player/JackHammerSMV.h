#pragma once

#include "platform/scene/object.h"
#include "platform/scene/registry.h"
#include "platform/scene/state_behaviour.h"

namespace bf {

class PlayerWeaponController;

// Hook on the mining swing: each time the swing state starts, the tool in the weapon controller's
// tool holder jumps to its start pose and then, after a delay, drives to its end pose.
class JackHammerSMV : public StateBehaviour {
 public:
  static constexpr float kDriveTime = 0.2f;

  // Settings, per animator.
  Vector3 startLocalPos;
  Vector3 startEularAngle;
  Vector3 endLocalPos;
  Vector3 endEularAngle;
  float delay = 0;

  // Found among the model's ancestors the first time the state starts.
  Ref<PlayerWeaponController> playerWeapon;

  void OnStateEnter(Animator& animator, const AnimStateInfo& state, int layer) override;
};

template <>
struct StructFields<JackHammerSMV> {
  static void Describe(StructTable<JackHammerSMV>& t) {
    t.Field("startLocalPos", &JackHammerSMV::startLocalPos)
        .Field("startEularAngle", &JackHammerSMV::startEularAngle)
        .Field("endLocalPos", &JackHammerSMV::endLocalPos)
        .Field("endEularAngle", &JackHammerSMV::endEularAngle)
        .Field("delay", &JackHammerSMV::delay);
  }
};

}  // namespace bf
