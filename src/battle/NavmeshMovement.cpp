#include "battle/NavmeshMovement.h"

#include "battle/NPCController.h"
#include "core/Layer.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(NavmeshMovement) {
  r.Field("agent", &NavmeshMovement::agent);
  r.Field("animator", &NavmeshMovement::animator);
  r.Field("controller", &NavmeshMovement::controller);
  r.Field("stopped", &NavmeshMovement::stopped);
}

void NavmeshMovement::Awake() {
  agent = GetComponent<NavMeshAgent>();
  controller = GetComponent<NPCController>();
}

void NavmeshMovement::Start() {
  world()->InvokeRepeating(this, "UpdateMovement", 0, kUpdatePeriod, [this] { UpdateMovement(); });
}

void NavmeshMovement::OnDisable() {
  engaged_ = false;
  hasHeldOrder_ = false;
  if (NavMeshAgent* a = agent.get()) {
    a->SetClosingOn(nullptr);
    a->SetUpdateRotation(true);
    a->SetEnabled(false);
  }
}

bool NavmeshMovement::AgentOn() const {
  const NavMeshAgent* a = agent.get();
  return a && a->isActiveAndEnabled();
}

void NavmeshMovement::SetDestination(Vector3 pos) {
  if (!AgentOn()) return;
  if (engaged_) {
    heldOrder_ = {pos.x, 0, pos.z};
    hasHeldOrder_ = true;
    return;
  }
  agent->SetDestination({pos.x, 0, pos.z});
}

void NavmeshMovement::Engage() {
  if (engaged_ || !AgentOn()) return;
  engaged_ = true;
  NavMeshAgent* a = agent.get();
  hasHeldOrder_ = a->hasPath() || a->pathPending();
  if (hasHeldOrder_) heldOrder_ = a->destination();
  a->SetUpdateRotation(false);
  // Stop dead where the foe was met: braking from a run would carry it on past the foe.
  a->Warp(transform()->position());
}

void NavmeshMovement::Disengage() {
  if (!engaged_) return;
  engaged_ = false;
  NavMeshAgent* a = agent.get();
  if (!a) return;
  a->SetClosingOn(nullptr);
  a->SetUpdateRotation(true);
  a->ResetPath();
  stopped = false;  // the next update handles the arrival anew: a soldier in formation turns back
  if (hasHeldOrder_) SetDestination(heldOrder_);
  hasHeldOrder_ = false;
}

void NavmeshMovement::CloseIn(Vector3 at, const NavMeshAgent* foe) {
  if (!engaged_ || !AgentOn()) return;
  NavMeshAgent* a = agent.get();
  a->SetClosingOn(foe);
  at.y = 0;
  // A new plan only when the foe has moved on: re-planning every frame would keep the agent at
  // the start of its path.
  const bool going = a->hasPath() || a->pathPending();
  if (!going || Vector3::Distance(a->destination(), at) > kCloseInReplan) a->SetDestination(at);
}

void NavmeshMovement::Stand() {
  if (!engaged_ || !AgentOn()) return;
  NavMeshAgent* a = agent.get();
  if (a->hasPath() || a->pathPending()) a->ResetPath();
}

void NavmeshMovement::SyncHeading() {
  if (NavMeshAgent* a = agent.get(); a && a->agent()) a->agent()->SetYaw(transform()->eulerAngles().y);
}

void NavmeshMovement::UpdateMovement() {
  if (!AgentOn()) return;
  NavMeshAgent* a = agent.get();
  if (a->remainingDistance() > a->stoppingDistance) {
    stopped = false;
    if (Animator* anim = animator.get()) anim->SetFloat("Velocity", a->velocity().Normalized().Magnitude());
    return;
  }
  if (stopped) return;
  stopped = true;
  if (Animator* anim = animator.get()) anim->SetFloat("Velocity", 0);
  const NPCController* c = controller.get();
  if (!c || c->state != NPCState::Ready || engaged_) return;
  // In formation every soldier faces the other side of the field.
  const int layer = gameObject()->layer();
  if (layer != Layer::Player && layer != Layer::Enemy) return;
  const float yaw = layer == Layer::Player ? 0.0f : 180.0f;
  DORotate(transform(), {0, yaw, 0}, kTurnTime).OnUpdate([this] { SyncHeading(); });
}

}  // namespace bf
