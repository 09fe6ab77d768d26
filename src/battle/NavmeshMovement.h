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

  Ref<NavMeshAgent> agent;
  Ref<Animator> animator;  // given by the controller
  Ref<NPCController> controller;
  bool stopped = false;  // the current arrival has been handled

  // Only while the agent is enabled; an order given meanwhile is lost, not queued.
  void SetDestination(Vector3 pos);
  // The agent turns the soldier toward its walk each frame; a turn made on the transform by hand
  // (the arrival turn, an attack facing its target) tells the agent the new heading with this.
  void SyncHeading();

  void Awake() override;
  void Start() override;
  void OnDisable() override;

 private:
  void UpdateMovement();
  bool AgentOn() const;
};

}  // namespace bf
