#pragma once

#include "platform/scene/state_behaviour.h"

namespace bf {

// Hook on the player's gun-aiming state: leaving it tells the weapon controller to put the gun
// back to its resting rotation.
class RotatePlayer : public StateBehaviour {
 public:
  void OnStateExit(Animator& animator, const AnimStateInfo& state, int layer) override;
};

}  // namespace bf
