// Drives a soldier's navigation agent: destinations flattened to the ground, and five times a
// second the walk animation and, on arrival at a formation slot, the turn to face the other side.
#pragma once

#include "platform/base/math.h"
#include "platform/scene/object.h"

namespace bf {

class Animator;
class NavMeshAgent;
class NPCController;

class NavmeshMovement : public Component {
 public:
  static constexpr float kUpdatePeriod = 0.2f;
  static constexpr float kTurnTime = 0.2f;
  static constexpr float kCloseInReplan = 0.3f;  // metres a foe moves before the walk at it is re-planned

  Ref<NavMeshAgent> agent;
  Ref<Animator> animator;  // given by the controller
  Ref<NPCController> controller;
  bool stopped = false;  // the current arrival has been handled

  // Only while the agent is enabled; an order given meanwhile is lost, not queued. While engaged
  // in melee the order is kept instead and walked when the fight ends.
  void SetDestination(Vector3 pos);

  // Melee. While engaged the fight moves the soldier, not its orders: it stands or closes in on its
  // foe as the attack says, the agent no longer turns it (the attack keeps it facing the foe), and
  // it makes no formation turn. The order it was walking, or the last one given meanwhile, is
  // walked again on disengaging.
  void Engage();
  void Disengage();
  bool engaged() const { return engaged_; }
  // While engaged: walk straight at `at`, never stepping aside for the foe's own agent (if any).
  void CloseIn(Vector3 at, const NavMeshAgent* foe);
  void Stand();
  // The agent turns the soldier toward its walk each frame; a turn made on the transform by hand
  // (the arrival turn, an attack facing its target) tells the agent the new heading with this.
  void SyncHeading();

  void Awake() override;
  void Start() override;
  void OnDisable() override;

 private:
  void UpdateMovement();
  bool AgentOn() const;

  bool engaged_ = false;
  bool hasHeldOrder_ = false;
  Vector3 heldOrder_;
};

}  // namespace bf
