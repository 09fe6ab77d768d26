// The archer: shoots pooled arrows at the last ordered position and closes in on far targets
// while it shoots; whatever comes into its front trigger starts a volley too.
#pragma once

#include "battle/IAttack.h"
#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace bf {

// The arrows one bow can have in the air at once: each flies up to five seconds, and a bow in a
// close fight shoots about once a second. They are made as the archer comes into the world and
// wait in the pool.
inline constexpr int kArrowsPerBow = 5;

// Holds an archer's arrows in the pool while it lives: Hold in Start, LetGo in OnDestroy. A copy
// of the archer holds nothing until it starts.
class ArrowHold {
 public:
  ArrowHold() = default;
  ArrowHold(const ArrowHold&) {}
  ArrowHold& operator=(const ArrowHold&) { return *this; }
  void Hold(IAttack& from, const TemplateRef& arrowTemplate);
  void LetGo(IAttack& from);

 private:
  const GameObject* held_ = nullptr;
};

class BowAttack : public IAttack {
 public:
  static constexpr float kStopDistance = 40;  // farther, a soldier that cannot walk stays idle
  static constexpr float kAdvanceDistance = 30;
  static constexpr float kStep = 15;
  static constexpr float kArrowSpeed = 15;
  static constexpr float kArrowLife = 5;

  TemplateRef arrowTemplate;  // carries a Projectile and a rigid body; pooled
  Ref<GameObject> bowPoint;   // the bow model; arrows start at it
  Vector3 bowPos;             // the last position ordered to shoot at
  Ref<NavmeshMovement> navmeshMovement;

  void Start() override;
  void OnDestroy() override;
  void DoAttack(Vector3 position) override;
  void DisableAttack() override;
  void CallTriggerEnter(Collider* other) override;
  void CallTriggerExit(Collider* other) override;
  void BowAttackCallback();

 protected:
  void DoBowAttack(Vector3 position);

 private:
  ArrowHold arrows_;
};

// Looses one arrow from bowPoint towards target for the soldier `from`: the shared release of the
// archers and the mounted archers.
void ShootArrow(IAttack& from, const TemplateRef& arrowTemplate, const GameObject* bowPoint, Vector3 target,
                float speed, float life);

}  // namespace bf
