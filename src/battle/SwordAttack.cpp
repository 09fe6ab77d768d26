#include "battle/SwordAttack.h"

#include <algorithm>

#include "battle/NPCController.h"
#include "battle/NavmeshMovement.h"
#include "core/ALife.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace bf {

BF_REGISTER_COMPONENT(SwordAttack) {
  r.Base<IAttack>();
  r.Field("swordPoint", &SwordAttack::swordPoint);
  r.Field("shieldPoint", &SwordAttack::shieldPoint);
  r.Field("navmeshMovement", &SwordAttack::navmeshMovement);
  r.Message("SwordAttackCallback", &SwordAttack::SwordAttackCallback);
}

namespace {

bool IsSoldier(const Collider* c) { return c && c->gameObject()->GetComponent<NPCController>() != nullptr; }

bool Contains(const std::vector<Collider*>& list, const Collider* c) {
  return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

void SwordAttack::Start() {
  IAttack::Start();
  navmeshMovement = GetComponent<NavmeshMovement>();
  // Room for a crowded front box, made with the soldier rather than in its first fight.
  hits_.reserve(kHitsRoom);
  ShowWeapons();
}

void SwordAttack::ShowWeapons() {
  if (GameObject* s = swordPoint.get()) s->SetActive(true);
  if (GameObject* s = shieldPoint.get()) s->SetActive(true);
}

// No range to keep: the swordsman always closes in. While it fights, the order waits (see
// NavmeshMovement::Engage).
void SwordAttack::DoAttack(Vector3 position) {
  if (NavmeshMovement* m = navmeshMovement.get()) m->SetDestination(position);
}

// The swing runs on contacts only, so a new order does not stop it.
void SwordAttack::DisableAttack() {}

bool SwordAttack::Fightable(const Collider* c) const {
  if (!c || !c->isActiveAndEnabled()) return false;
  const GameObject* go = c->gameObject();
  if (go->layer() != attackLayer || !go->CompareTag(attackTag)) return false;
  const ALife* life = go->GetComponent<ALife>();
  return !life || life->Health() > 0;
}

void SwordAttack::CallTriggerEnter(Collider* other) {
  ShowWeapons();
  SetBool("SwordAttack", true);
  // A soldier already being fought keeps the sword; one coming up takes it from a building.
  const Collider* current = foe_.get();
  if (!Fightable(current) || (!IsSoldier(current) && IsSoldier(other))) {
    foe_ = other;
    Face(other->transform()->position());
  }
  if (NavmeshMovement* m = navmeshMovement.get()) m->Engage();
  Approach(foe_.get());
}

void SwordAttack::CallTriggerExit(Collider*) {
  SetBool("SwordAttack", false);
  foe_ = nullptr;
  if (NavmeshMovement* m = navmeshMovement.get()) m->Disengage();
}

Collider* SwordAttack::FoeInFront() {
  const BoxCollider* box = frontCollider.get();
  if (!box) return nullptr;
  const Transform* t = box->transform();
  const Vector3 half = box->size * 0.5f + Vector3{kFrontMargin, 0, kFrontMargin};
  Physics::OverlapBox(t->position(), half, t->rotation(), static_cast<uint32_t>(Layer::MaskOf(attackLayer)), hits_,
                      QueryTriggers::Ignore);
  Collider* current = foe_.get();
  if (Fightable(current) && Contains(hits_, current)) return current;
  Collider* other = nullptr;
  for (Collider* c : hits_) {
    if (!Fightable(c)) continue;
    if (IsSoldier(c)) return c;
    if (!other) other = c;
  }
  return other;
}

void SwordAttack::Approach(Collider* foe) {
  NavmeshMovement* m = navmeshMovement.get();
  if (!m || !foe) return;
  const NavMeshAgent* own = m->agent.get();
  const float reach = (own ? own->radius : 0.5f) + kReachGap;
  Physics::OverlapSphere(transform()->position() + Vector3{0, 1, 0}, reach,
                         static_cast<uint32_t>(Layer::MaskOf(attackLayer)), hits_, QueryTriggers::Ignore);
  if (Contains(hits_, foe)) {
    m->Stand();
  } else {
    m->CloseIn(foe->transform()->position(), foe->gameObject()->GetComponent<NavMeshAgent>());
  }
}

void SwordAttack::TurnTowards(Vector3 position, float maxDegrees) {
  Vector3 d = position - transform()->position();
  d.y = 0;
  if (d.SqrMagnitude() < 1e-8f) return;
  transform()->SetRotation(Quaternion::RotateTowards(transform()->rotation(), Quaternion::LookRotation(d), maxDegrees));
  SyncHeading();
}

// The fight, every frame while engaged: keep to a foe in the front box, face it at the soldier's
// turning speed and stay in reach of it. With none left there the soldier walks its orders again.
void SwordAttack::Update() {
  NavmeshMovement* m = navmeshMovement.get();
  if (!m || !m->engaged()) {
    foe_ = nullptr;
    return;
  }
  if (const ALife* own = GetComponent<ALife>(); own && own->Health() <= 0) {
    foe_ = nullptr;
    m->Disengage();
    return;
  }
  // The foe may be gone already (destroyed while others stay in the box): another one there will do.
  Collider* foe = FoeInFront();
  if (!foe) {
    foe_ = nullptr;
    m->Disengage();
    return;
  }
  foe_ = foe;
  const NavMeshAgent* agent = m->agent.get();
  const float turnSpeed = agent ? agent->angularSpeed : 360.0f;
  TurnTowards(foe->transform()->position(), turnSpeed * Time::deltaTime());
  Approach(foe);
}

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
  // The foe being fought, when the swing finds it; else the first one found.
  Collider* target = Contains(hits_, foe_.get()) ? foe_.get() : hits_.front();
  const Vector3 at = target->transform()->position();
  Face(at);
  ALife* life = target->gameObject()->GetComponent<ALife>();
  if (!life) return;  // nothing to hurt: the turn is all
  life->TakeDamage(kDamage);
  if (attackLayer == Layer::Enemy) EventsController::RaisePlayerDamageDealEvent(static_cast<int>(kDamage), at);
}

}  // namespace bf
