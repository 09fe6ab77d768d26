#include "battle/ShieldManAttack.h"

#include "battle/NavmeshMovement.h"
#include "core/ALife.h"
#include "platform/physics_components.h"
#include "platform/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(ShieldManAttack) {
  r.Base<IAttack>();
  r.Field("gunPoint", &ShieldManAttack::gunPoint);
  r.Field("shieldPoint", &ShieldManAttack::shieldPoint);
  r.Field("pistol", &ShieldManAttack::pistol);
  r.Field("navmeshMovement", &ShieldManAttack::navmeshMovement);
  r.Field("bowPos", &ShieldManAttack::bowPos);
  r.Message("FireBulletCallback", &ShieldManAttack::FireBulletCallback);
}

void ShieldManAttack::Start() {
  IAttack::Start();
  navmeshMovement = GetComponent<NavmeshMovement>();
  if (GameObject* g = gunPoint.get()) g->SetActive(true);
  if (GameObject* s = shieldPoint.get()) s->SetActive(true);
  // It starts 2 points down, through the ordinary damage path: multiplier, ignore chance and the
  // health notification all apply.
  if (ALife* life = GetComponent<ALife>()) life->TakeDamage(kShieldCost);
}

void ShieldManAttack::DoAttack(Vector3 position) {
  bowPos = position;
  AimOnNewVolley(position, kStopDistance, navmeshMovement.get());
  Advance(navmeshMovement.get(), transform()->position(), position, kAdvanceDistance, kStep);
}

void ShieldManAttack::DisableAttack() { SetBool("BowAttack", false); }

void ShieldManAttack::CallTriggerEnter(Collider* other) {
  SetBool("BowAttack", true);
  Face(other->transform()->position());
}

void ShieldManAttack::CallTriggerExit(Collider*) { SetBool("BowAttack", false); }

void ShieldManAttack::FireBulletCallback() { FireGun(pistol.get()); }

}  // namespace bf
