#include "battle/RifleManAttack.h"

#include "battle/NavmeshMovement.h"
#include "platform/physics_components.h"
#include "platform/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(RifleManAttack) {
  r.Base<IAttack>();
  r.Field("gunPoint", &RifleManAttack::gunPoint);
  r.Field("rifle", &RifleManAttack::rifle);
  r.Field("navmeshMovement", &RifleManAttack::navmeshMovement);
  r.Field("bowPos", &RifleManAttack::bowPos);
  r.Message("FireBulletCallback", &RifleManAttack::FireBulletCallback);
}

void RifleManAttack::Start() {
  IAttack::Start();
  navmeshMovement = GetComponent<NavmeshMovement>();
  if (GameObject* g = gunPoint.get()) g->SetActive(true);
}

void RifleManAttack::DoAttack(Vector3 position) {
  bowPos = position;
  AimEveryOrder(position, kStopDistance, navmeshMovement.get());
  Advance(navmeshMovement.get(), transform()->position(), position, kAdvanceDistance, kStep);
}

void RifleManAttack::DisableAttack() { SetBool("BowAttack", false); }

void RifleManAttack::CallTriggerEnter(Collider* other) {
  SetBool("BowAttack", true);
  Face(other->transform()->position());
}

void RifleManAttack::CallTriggerExit(Collider*) { SetBool("BowAttack", false); }

void RifleManAttack::FireBulletCallback() { FireGun(rifle.get()); }

}  // namespace bf
