/*
 * Keeps the visible weapon model in step with the stored damage level. UpdateWeapon runs at Start
 * and on each level event while enabled, reading the level afresh.
 */
#include "player/SelectWeapon.h"

#include "core/EventsController.h"
#include "core/PPController.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(SelectWeapon) {
  r.Field("guns", &SelectWeapon::guns);
  r.Field("minRange", &SelectWeapon::minRange);
  r.Field("maxRange", &SelectWeapon::maxRange);
}

void SelectWeapon::OnEnable() { EventsController::OnDamageLevelUpEvent.Subscribe(this, &SelectWeapon::UpdateWeapon); }

void SelectWeapon::OnDisable() {
  EventsController::OnDamageLevelUpEvent.Unsubscribe(this, &SelectWeapon::UpdateWeapon);
}

void SelectWeapon::Start() { UpdateWeapon(); }

void SelectWeapon::UpdateWeapon() {
  // Hiding comes first so that the early return below leaves no model of this band visible.
  for (const Ref<GameObject>& g : guns)
    if (GameObject* go = g.get()) go->SetActive(false);
  const int level = PPController::GetItem(PPKeys::DamageLevel);
  // The upper bound is exclusive: for a band of 5 to 10, level 7 shows guns[2] and level 10 shows
  // nothing here.
  if (level < minRange || level >= maxRange) return;
  // A band may list fewer than five models; a level past the list shows nothing.
  const size_t i = static_cast<size_t>(level % 5);
  if (i < guns.size())
    if (GameObject* go = guns[i].get()) go->SetActive(true);
}

}  // namespace bf
