#include "battle/ShotgunAttack.h"

#include "battle/NavmeshMovement.h"
#include "platform/physics_components.h"
#include "platform/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(ShotgunAttack) {
  r.Base<IAttack>();
  r.Field("gunPoint", &ShotgunAttack::gunPoint);
  r.Field("shotgun", &ShotgunAttack::shotgun);
  r.Field("navmeshMovement", &ShotgunAttack::navmeshMovement);
  r.Field("bowPos", &ShotgunAttack::bowPos);
  r.Message("FireBulletCallback", &ShotgunAttack::FireBulletCallback);
}

void ShotgunAttack::Start() {
  IAttack::Start();
  navmeshMovement = GetComponent<NavmeshMovement>();
  if (GameObject* g = gunPoint.get()) g->SetActive(true);
}

void ShotgunAttack::DoAttack(Vector3 position) {
  bowPos = position;
  AimEveryOrder(position, kStopDistance, navmeshMovement.get());
  Advance(navmeshMovement.get(), transform()->position(), position, kAdvanceDistance, kStep);
}

void ShotgunAttack::DisableAttack() { SetBool("BowAttack", false); }

void ShotgunAttack::CallTriggerEnter(Collider* other) {
  SetBool("BowAttack", true);
  Face(other->transform()->position());
}

void ShotgunAttack::CallTriggerExit(Collider*) { SetBool("BowAttack", false); }

void ShotgunAttack::FireBulletCallback() { FireGun(shotgun.get()); }

}  // namespace bf
