/*
 * Turns orders into aiming, walking and single shots for gunners whose ranges and gun come from
 * the subclass. DoAttack stores the target, aims, then advances; the shot itself comes later, when
 * the FireBulletCallback message arrives. The front trigger raises and drops the same "BowAttack"
 * flag that DisableAttack clears.
 */
#include "battle/GunAttack.h"

#include "battle/NavmeshMovement.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(GunAttack) {
  r.Base<IAttack>();
  r.Field("gunPoint", &GunAttack::gunPoint);
  r.Field("navmeshMovement", &GunAttack::navmeshMovement);
  r.Field("bowPos", &GunAttack::bowPos);
  r.Message("FireBulletCallback", &GunAttack::FireBulletCallback);
}

void GunAttack::Start() {
  IAttack::Start();
  navmeshMovement = GetComponent<NavmeshMovement>();
  if (GameObject* g = gunPoint.get()) g->SetActive(true);
}

void GunAttack::DoAttack(Vector3 position) {
  bowPos = position;
  const Reach reach = GetReach();
  // Both branches apply the same stop distance and differ in how often the soldier turns.
  if (reach.turnEveryOrder)
    AimEveryOrder(position, reach.stopDistance, navmeshMovement.get());
  else
    AimOnNewVolley(position, reach.stopDistance, navmeshMovement.get());
  Advance(navmeshMovement.get(), transform()->position(), position, reach.advanceDistance, reach.step);
}

void GunAttack::DisableAttack() { SetBool("BowAttack", false); }

void GunAttack::CallTriggerEnter(Collider* other) {
  SetBool("BowAttack", true);
  Face(other->transform()->position());
}

void GunAttack::CallTriggerExit(Collider*) { SetBool("BowAttack", false); }

void GunAttack::FireBulletCallback() { FireGun(Gun()); }

}  // namespace bf
