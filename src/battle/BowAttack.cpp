#include "battle/BowAttack.h"

#include "battle/NavmeshMovement.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/pool.h"
#include "platform/scene/world.h"
#include "player/Projectile.h"

namespace bf {

BF_REGISTER_COMPONENT(BowAttack) {
  r.Base<IAttack>();
  r.Field("arrowTemplate", &BowAttack::arrowTemplate);
  r.Field("bowPoint", &BowAttack::bowPoint);
  r.Field("bowPos", &BowAttack::bowPos);
  r.Field("navmeshMovement", &BowAttack::navmeshMovement);
  r.Message("BowAttackCallback", &BowAttack::BowAttackCallback);
}

void BowAttack::Start() {
  IAttack::Start();
  navmeshMovement = GetComponent<NavmeshMovement>();
  if (GameObject* b = bowPoint.get()) b->SetActive(true);
  arrows_.Hold(*this, arrowTemplate);
}

void BowAttack::OnDestroy() { arrows_.LetGo(*this); }

void BowAttack::DoAttack(Vector3 position) {
  DoBowAttack(position);
  // Farther than the advance range it shoots while closing in, one step per order.
  Advance(navmeshMovement.get(), transform()->position(), position, kAdvanceDistance, kStep);
}

void BowAttack::DoBowAttack(Vector3 position) {
  bowPos = position;
  AimOnNewVolley(position, kStopDistance, navmeshMovement.get());
}

void BowAttack::DisableAttack() { SetBool("BowAttack", false); }

void BowAttack::CallTriggerEnter(Collider* other) {
  if (GameObject* b = bowPoint.get()) b->SetActive(true);
  SetBool("BowAttack", true);
  Face(other->transform()->position());
}

void BowAttack::CallTriggerExit(Collider*) { SetBool("BowAttack", false); }

void BowAttack::BowAttackCallback() {
  ShootArrow(*this, arrowTemplate, bowPoint.get(), bowPos, kArrowSpeed, kArrowLife);
}

void ArrowHold::Hold(IAttack& from, const TemplateRef& arrowTemplate) {
  const GameObject* prefab = arrowTemplate.get();
  if (held_ || !prefab) return;
  held_ = prefab;
  from.world()->pool().Reserve(*prefab, kArrowsPerBow);
}

void ArrowHold::LetGo(IAttack& from) {
  if (held_) from.world()->pool().Unreserve(*held_, kArrowsPerBow);
  held_ = nullptr;
}

void ShootArrow(IAttack& from, const TemplateRef& arrowTemplate, const GameObject* bowPoint, Vector3 target,
                float speed, float life) {
  const GameObject* prefab = arrowTemplate.get();
  if (!prefab) return;
  const Vector3 start = bowPoint ? bowPoint->transform()->position() : from.transform()->position();
  const Vector3 d = (target - from.transform()->position()).Normalized();
  // The arrow model points along its local -z, so it faces away from its flight. The facing goes
  // in with the spawn: once the body flies, it owns the pose.
  ObjectPool& pool = from.world()->pool();
  GameObject* arrow = pool.Spawn(*prefab, start, Quaternion::LookRotation(-d));
  arrow->SetLayer(from.gameObject()->layer());
  if (Projectile* p = arrow->GetComponent<Projectile>()) {
    p->attackTag = from.attackTag;
    p->attackLayer = from.attackLayer;
    p->source = nullptr;  // only the player character's shots name a shooter
    if (Rigidbody* body = p->body.get()) body->SetVelocity(d * speed);
  }
  pool.Return(arrow, life);
}

}  // namespace bf
