/*
 * Turns trigger contacts relayed from a child into start and stop hooks for the derived attacks,
 * and gives those attacks shared aiming, walking and firing steps. Contacts arrive as messages,
 * are filtered by tag and adjust colFound, which decides when the stop hook runs. Start fills the
 * animator and attackLayer that the aiming and firing helpers rely on. The animator's BowAttack
 * flag doubles as the memory of whether a volley is under way.
 */
#include "battle/IAttack.h"

#include <bit>
#include <cstdint>

#include "battle/NPCController.h"
#include "battle/NavmeshMovement.h"
#include "core/ALife.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"
#include "player/BaseGun.h"

namespace bf {

namespace {

// Gives null when the message carries no collider, and the handlers then drop the message.
Collider* ColliderOf(const MessageArg& a) { return dynamic_cast<Collider*>(a.object); }

}  // namespace

BF_REGISTER_COMPONENT(IAttack) {
  r.Field("attackMask", &IAttack::attackMask);
  r.Field("attackTag", &IAttack::attackTag);
  r.Field("frontCollider", &IAttack::frontCollider);
  r.Field("controller", &IAttack::controller);
  r.Field("colFound", &IAttack::colFound);
  r.Field("animator", &IAttack::animator);
  r.Field("attackLayer", &IAttack::attackLayer);
  r.Message("OnTriggerEnterFromChild", [](IAttack& a, const MessageArg& m) {
    if (Collider* c = ColliderOf(m)) a.OnTriggerEnterFromChild(c);
  });
  r.Message("OnTriggerExitFromChild", [](IAttack& a, const MessageArg& m) {
    if (Collider* c = ColliderOf(m)) a.OnTriggerExitFromChild(c);
  });
}

// A mask of 512 (bit 9) has bit width 10 and gives 9; 0 has width 0 and gives -1. The unsigned
// cast is required by std::bit_width.
int IAttack::LayerOfMask(int mask) { return std::bit_width(static_cast<uint32_t>(mask)) - 1; }

void IAttack::Start() {
  controller = GetComponent<NPCController>();
  if (NPCController* c = controller.get()) animator = c->animator;
  if (Animator* a = animator.get()) a->SetFloat("Rand", 0.2f);
  attackLayer = LayerOfMask(attackMask);
}

void IAttack::OnTriggerEnterFromChild(Collider* other) {
  // A dead soldier starts nothing, but its count still follows the contacts.
  const ALife* life = GetComponent<ALife>();
  if (life && life->Health() <= 0) return;
  if (!other->gameObject()->CompareTag(attackTag)) return;
  ++colFound;
  // Runs for every counted entry, not just the first, while the exit hook waits for the count to
  // run out: with two opponents inside, the first to leave only lowers it to 1.
  CallTriggerEnter(other);
}

void IAttack::OnTriggerExitFromChild(Collider* other) {
  if (!other->gameObject()->CompareTag(attackTag)) return;
  // Exits of contacts that entered while this soldier was dead are counted too, so the count can
  // fall below 0; any exit then reads as the last.
  --colFound;
  if (colFound <= 0) CallTriggerExit(other);
}

bool IAttack::GetBool(const char* name) const {
  const Animator* a = animator.get();
  return a && a->GetBool(name);
}

void IAttack::SetBool(const char* name, bool value) {
  if (Animator* a = animator.get()) a->SetBool(name, value);
}

void IAttack::TurnFlat(Transform* t, Vector3 position) {
  Vector3 d = position - t->position();
  d.y = 0;
  // The limit is on the squared length, so it means closer than 0.0001 units on the ground.
  if (d.SqrMagnitude() < 1e-8f) return;  // standing on it: keep the heading
  t->SetRotation(Quaternion::LookRotation(d));
}

void IAttack::FaceFlat(Vector3 position) {
  TurnFlat(transform(), position);
  SyncHeading();
}

void IAttack::Face(Vector3 position) {
  const Vector3 d = position - transform()->position();
  if (d.SqrMagnitude() < 1e-8f) return;
  transform()->SetRotation(Quaternion::LookRotation(d));
  SyncHeading();
}

void IAttack::SyncHeading() {
  if (NavmeshMovement* m = GetComponent<NavmeshMovement>()) m->SyncHeading();
}

bool IAttack::CanWalk(const NavmeshMovement* movement) const { return movement && movement->enabled(); }

bool IAttack::OutOfReach(Vector3 position, float stopDistance, const NavmeshMovement* movement) const {
  // At distance 35 with a stop distance of 30, only a soldier unable to walk is out of reach; one
  // that can walk never is.
  return Vector3::Distance(transform()->position(), position) > stopDistance && !CanWalk(movement);
}

void IAttack::AimOnNewVolley(Vector3 position, float stopDistance, const NavmeshMovement* movement) {
  // The flag must be read before it is set below, or no volley would count as new. Clearing it
  // when out of reach makes the next order turn the soldier again.
  if (!GetBool("BowAttack")) FaceFlat(position);
  SetBool("BowAttack", true);
  if (OutOfReach(position, stopDistance, movement)) SetBool("BowAttack", false);
}

void IAttack::AimEveryOrder(Vector3 position, float stopDistance, const NavmeshMovement* movement) {
  // This turn comes before the reach test, so a soldier that may not shoot still faces the target.
  if (!GetBool("BowAttack")) FaceFlat(position);
  if (OutOfReach(position, stopDistance, movement)) {
    SetBool("BowAttack", false);
    return;
  }
  SetBool("BowAttack", true);
  FaceFlat(position);
}

void IAttack::Advance(NavmeshMovement* movement, Vector3 from, Vector3 position, float range, float step) {
  // Within range nothing is ordered, so an earlier destination stands. Beyond it, a target 40 away
  // with range 30 and step 10 yields a point 10 units along the line.
  if (!movement || Vector3::Distance(from, position) <= range) return;
  movement->SetDestination(from + (position - from).Normalized() * step);
}

void IAttack::FireGun(BaseGun* gun) {
  if (!gun) return;
  // Loading comes first so the shot carries this side's layer and targets; attackLayer is still -1
  // until Start has run.
  gun->Load(gameObject()->layer(), attackLayer, attackTag, nullptr);
  gun->Fire(gun->transform()->forward(), -1);
}

}  // namespace bf
