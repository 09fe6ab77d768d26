// The mounted archer: shoots like the archer, farther before it gives up on a target it cannot
// ride to, and turns only the rider on the horse. It leaves its front trigger alone.
#pragma once

#include "battle/BowAttack.h"
#include "battle/IAttack.h"
#include "platform/scene/registry.h"

namespace bf {

class HorseAttack : public IAttack {
 public:
  static constexpr float kStopDistance = 50;
  static constexpr float kAdvanceDistance = 30;  // measured from the rider
  static constexpr float kStep = 13;
  static constexpr float kArrowSpeed = 15;
  static constexpr float kArrowLife = 5;

  TemplateRef arrowTemplate;
  Ref<GameObject> bowPoint;
  Vector3 bowPos;
  Ref<NavmeshMovement> navmeshMovement;

  void Start() override;
  void OnDestroy() override;
  void DoAttack(Vector3 position) override;
  void DisableAttack() override;
  void CallTriggerEnter(Collider* other) override;
  void CallTriggerExit(Collider* other) override;
  void BowAttackCallback();

 private:
  Transform* Rider() const;
  ArrowHold arrows_;
};

}  // namespace bf
