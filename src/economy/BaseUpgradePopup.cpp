#include "economy/BaseUpgradePopup.h"

#include "core/EventsController.h"
#include "core/Tag.h"
#include "economy/BaseController.h"
#include "platform/scene/registry.h"
#include "player/PlayerController.h"

namespace bf {

BF_REGISTER_COMPONENT(BaseUpgradePopup) { r.Field("baseType", &BaseUpgradePopup::baseType); }

void BaseUpgradePopup::OnEnable() {
  // The nearest slot above the zone decides its kind, hidden or not.
  for (Transform* t = transform()->parent(); t; t = t->parent())
    if (auto* slot = t->gameObject()->GetComponent<BaseController>()) {
      baseType = slot->baseType;
      return;
    }
}

// The soldiers carry the "Player" tag too; a soldier passing a finished building opens nothing.
bool BaseUpgradePopup::Opens(const Collider* other) {
  const GameObject* go = other->gameObject();
  return go->CompareTag(Tag::Player) && go->GetComponent<PlayerController>() != nullptr;
}

void BaseUpgradePopup::OnTriggerEnter(Collider* other) {
  if (Opens(other)) EventsController::RaiseUpgradeShowEvent(baseType);
}

void BaseUpgradePopup::OnTriggerExit(Collider* other) {
  if (Opens(other)) EventsController::RaiseUpgradeCloseEvent();
}

}  // namespace bf
