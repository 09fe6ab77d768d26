#include "battle/SwordAttack.h"

#include "battle/NavmeshMovement.h"
#include "core/ALife.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(SwordAttack) {
  r.Base<IAttack>();
  r.Field("swordPoint", &SwordAttack::swordPoint);
  r.Field("shieldPoint", &SwordAttack::shieldPoint);
  r.Field("navmeshMovement", &SwordAttack::navmeshMovement);
  r.Message("SwordAttackCallback", &SwordAttack::SwordAttackCallback);
}

void SwordAttack::Start() {
  IAttack::Start();
  navmeshMovement = GetComponent<NavmeshMovement>();
  ShowWeapons();
}

void SwordAttack::ShowWeapons() {
  if (GameObject* s = swordPoint.get()) s->SetActive(true);
  if (GameObject* s = shieldPoint.get()) s->SetActive(true);
}

// No range to keep: the swordsman always closes in.
void SwordAttack::DoAttack(Vector3 position) {
  if (NavmeshMovement* m = navmeshMovement.get()) m->SetDestination(position);
}

// The swing runs on contacts only, so a new order does not stop it.
void SwordAttack::DisableAttack() {}

void SwordAttack::CallTriggerEnter(Collider* other) {
  ShowWeapons();
  SetBool("SwordAttack", true);
  const Vector3 at = other->transform()->position();
  Face(at);
  if (NavmeshMovement* m = navmeshMovement.get()) m->SetDestination(at);
}

void SwordAttack::CallTriggerExit(Collider*) { SetBool("SwordAttack", false); }

void SwordAttack::SwordAttackCallback() {
  // A swing still playing out as its swordsman falls lands nothing.
  if (const ALife* own = GetComponent<ALife>(); own && own->Health() <= 0) return;
  const BoxCollider* box = frontCollider.get();
  if (!box) return;
  // Solid colliders only: an arrow in flight or a trigger zone of the other side must not take the
  // swing from the soldier behind it.
  Physics::OverlapBox(box->transform()->position(), box->size * 0.5f, Quaternion::identity(),
                      static_cast<uint32_t>(Layer::MaskOf(attackLayer)), hits_, QueryTriggers::Ignore);
  if (hits_.empty()) return;
  Collider* target = hits_.front();
  const Vector3 at = target->transform()->position();
  Face(at);
  ALife* life = target->gameObject()->GetComponent<ALife>();
  if (!life) return;  // nothing to hurt: the turn is all
  life->TakeDamage(kDamage);
  if (attackLayer == Layer::Enemy) EventsController::RaisePlayerDamageDealEvent(static_cast<int>(kDamage), at);
}

}  // namespace bf
