#pragma once

#include "platform/scene/physics_components.h"

namespace bf {

// The trigger box in front of the player character. It passes what enters and leaves it up to the
// character as "OnTriggerEnterFromChild" / "OnTriggerExitFromChild", and lends its box to the
// weapon controller, whose swings measure their hit boxes from it.
class FrontCollider : public Component {
 public:
  Ref<BoxCollider> box;  // found at creation

  void Awake() override;
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
};

}  // namespace bf
