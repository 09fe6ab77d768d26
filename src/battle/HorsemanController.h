// The mount of a mounted soldier: a second animator walked from the navigation agent every frame,
// and the fall at death (sometimes mirrored, the fake feet hidden a second later).
#pragma once

#include "platform/scene/object.h"

namespace bf {

class ALife;
class Animator;
class NavMeshAgent;

class HorsemanController : public Component {
 public:
  static constexpr float kFeetHideDelay = 1.0f;

  Ref<Animator> animator;
  Ref<NavMeshAgent> agent;
  Ref<GameObject> fakeFeet;  // hidden after death
  Ref<GameObject> target;
  Ref<ALife> life;

  void SetDestination();

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  void OnHealthChange();
  bool fallen_ = false;
};

}  // namespace bf
