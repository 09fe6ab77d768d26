/*
 * Both components turn trigger callbacks into named upward messages through one shared helper, so
 * that a parent can react to contacts on a child's collider. The collision variant overrides the
 * same trigger callbacks and sends the same two names, so receivers cannot tell the relays apart.
 */
#include "core/SendTriggerEventUpward3D.h"

#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(SendTriggerEventUpward3D) {}
BF_REGISTER_COMPONENT(SendCollisionEventUpward3D) {}

void RelayTriggerUpward(GameObject* from, const char* message, Collider* other) {
  from->SendMessageUpwards(message, MessageArg::Obj(other));
}

void SendTriggerEventUpward3D::OnTriggerEnter(Collider* other) {
  RelayTriggerUpward(gameObject(), "OnTriggerEnterFromChild", other);
}
void SendTriggerEventUpward3D::OnTriggerExit(Collider* other) {
  RelayTriggerUpward(gameObject(), "OnTriggerExitFromChild", other);
}
void SendCollisionEventUpward3D::OnTriggerEnter(Collider* other) {
  RelayTriggerUpward(gameObject(), "OnTriggerEnterFromChild", other);
}
void SendCollisionEventUpward3D::OnTriggerExit(Collider* other) {
  RelayTriggerUpward(gameObject(), "OnTriggerExitFromChild", other);
}

}  // namespace bf
