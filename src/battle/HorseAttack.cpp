/*
 * Lets a mounted archer shoot on orders while its horse closes in. DoAttack stores the target and
 * sets the "BowAttack" flag; the arrow leaves later, when BowAttackCallback aims at the stored
 * position. Start reserves arrows in the pool and OnDestroy gives them back.
 */
#include "battle/HorseAttack.h"

#include "battle/BowAttack.h"
#include "battle/NavmeshMovement.h"
#include "platform/scene/animator_component.h"

namespace bf {

BF_REGISTER_COMPONENT(HorseAttack) {
  r.Base<IAttack>();
  r.Field("arrowTemplate", &HorseAttack::arrowTemplate);
  r.Field("bowPoint", &HorseAttack::bowPoint);
  r.Field("bowPos", &HorseAttack::bowPos);
  r.Field("navmeshMovement", &HorseAttack::navmeshMovement);
  r.Message("BowAttackCallback", &HorseAttack::BowAttackCallback);
}

void HorseAttack::Start() {
  IAttack::Start();
  navmeshMovement = GetComponent<NavmeshMovement>();
  if (GameObject* b = bowPoint.get()) b->SetActive(true);
  SetBool("OnHorse", true);
  arrows_.Hold(*this, arrowTemplate);
}

void HorseAttack::OnDestroy() { arrows_.LetGo(*this); }

// The rider is the object that carries the animator; without one, the root stands in.
Transform* HorseAttack::Rider() const {
  const Animator* a = animator.get();
  return a ? a->transform() : transform();
}

void HorseAttack::DoAttack(Vector3 position) {
  bowPos = position;
  // The horse walks where the agent takes it; only the rider turns to shoot.
  if (!GetBool("BowAttack")) TurnFlat(Rider(), position);
  // Raised after the test above, so the rider turns when a volley begins and not during it. A
  // target out of reach lowers the flag again at once.
  SetBool("BowAttack", true);
  if (OutOfReach(position, kStopDistance, navmeshMovement.get())) SetBool("BowAttack", false);
  Advance(navmeshMovement.get(), Rider()->position(), position, kAdvanceDistance, kStep);
}

void HorseAttack::DisableAttack() { SetBool("BowAttack", false); }

// A rider shoots only on orders.
void HorseAttack::CallTriggerEnter(Collider*) {}
void HorseAttack::CallTriggerExit(Collider*) {}

void HorseAttack::BowAttackCallback() {
  ShootArrow(*this, arrowTemplate, bowPoint.get(), bowPos, kArrowSpeed, kArrowLife);
}

}  // namespace bf
