#include "economy/BaseUpgradePopup.h"

#include "core/EventsController.h"
#include "core/Tag.h"
#include "economy/BaseController.h"
#include "platform/registry.h"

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

void BaseUpgradePopup::OnTriggerEnter(Collider* other) {
  if (other->gameObject()->CompareTag(Tag::Player)) EventsController::RaiseUpgradeShowEvent(baseType);
}

void BaseUpgradePopup::OnTriggerExit(Collider* other) {
  if (other->gameObject()->CompareTag(Tag::Player)) EventsController::RaiseUpgradeCloseEvent();
}

}  // namespace bf
