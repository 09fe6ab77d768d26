/*
 * Feeds the navigation agent's motion to an animator each frame and stages the fall when health
 * runs out. Awake has to find the life component before OnEnable subscribes to it, since a null
 * life leaves the fall without a trigger. The health event then drives the death, with fallen_ as
 * its latch.
 */
#include "battle/HorsemanController.h"

#include "core/ALife.h"
#include "core/Helper.h"
#include "core/Layer.h"
#include "platform/base/random.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(HorsemanController) {
  r.Field("animator", &HorsemanController::animator);
  r.Field("agent", &HorsemanController::agent);
  r.Field("fakeFeet", &HorsemanController::fakeFeet);
  r.Field("target", &HorsemanController::target);
  r.Field("life", &HorsemanController::life);
}

void HorsemanController::Awake() { life = GetComponent<ALife>(); }

void HorsemanController::OnEnable() {
  if (ALife* l = life.get()) l->OnHealthChangeEvent.Subscribe(this, &HorsemanController::OnHealthChange);
}

void HorsemanController::OnDisable() {
  if (ALife* l = life.get()) l->OnHealthChangeEvent.Unsubscribe(this, &HorsemanController::OnHealthChange);
}

void HorsemanController::Update() {
  NavMeshAgent* a = agent.get();
  Animator* anim = animator.get();
  // With the agent off, the animator keeps the last Velocity it was given.
  if (!a || !anim || !a->isActiveAndEnabled()) return;
  const bool walking = a->remainingDistance() > a->stoppingDistance;
  // Normalizing drops the speed: an agent moving at 3.5 still gives 1, so Velocity works as a walk
  // switch.
  anim->SetFloat("Velocity", walking ? a->velocity().Normalized().Magnitude() : 0.0f);
}

void HorsemanController::OnHealthChange() {
  // Blows on the fallen still notify; the fall is staged once, so a corpse never flips back.
  if (fallen_ || !life || life->Health() > 0) return;
  fallen_ = true;
  if (Animator* anim = animator.get()) anim->SetBool("IsDead", true);
  gameObject()->SetLayer(Layer::Disable);
  // About half the falls are mirrored on x; this overwrites whatever local scale was set before.
  if (GlobalRandom().Value() < 0.5f) transform()->SetLocalScale({-1, 1, 1});
  Helper::Wait(this, kFeetHideDelay, [this] {
    if (GameObject* feet = fakeFeet.get()) feet->SetActive(false);
  });
}

void HorsemanController::SetDestination() {
  // The position is read once, so following a moving target takes repeated calls.
  if (NavMeshAgent* a = agent.get(); a && target) a->SetDestination(target->transform()->position());
}

}  // namespace bf
