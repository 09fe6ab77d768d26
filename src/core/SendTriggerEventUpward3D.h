#pragma once

#include "platform/scene/object.h"

namespace bf {

// Passes its object's trigger contacts up as "OnTriggerEnterFromChild" / "OnTriggerExitFromChild"
// messages to every component of the object and its ancestors that answers them.
class SendTriggerEventUpward3D : public Component {
 public:
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
};

// The same relay under its other name, kept for scene data that uses it.
class SendCollisionEventUpward3D : public Component {
 public:
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;
};

// Sends a contact upward; shared by both relays.
void RelayTriggerUpward(GameObject* from, const char* message, Collider* other);

}  // namespace bf
