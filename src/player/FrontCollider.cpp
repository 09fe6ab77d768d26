/*
 * Forwards trigger events raised on its own object up the hierarchy by message name, with the
 * other collider as argument.
 */
#include "player/FrontCollider.h"

#include "core/SendTriggerEventUpward3D.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(FrontCollider) { r.Field("box", &FrontCollider::box); }

void FrontCollider::Awake() {
  // An already assigned box is kept.
  if (!box) box = GetComponent<BoxCollider>();
}

void FrontCollider::OnTriggerEnter(Collider* other) {
  RelayTriggerUpward(gameObject(), "OnTriggerEnterFromChild", other);
}

void FrontCollider::OnTriggerExit(Collider* other) {
  RelayTriggerUpward(gameObject(), "OnTriggerExitFromChild", other);
}

}  // namespace bf
