// The shield man: pistol shots from behind a shield, paid for with a scratch of its own health at start.
#pragma once

#include "battle/IAttack.h"
#include "player/Pistol.h"

namespace bf {

class ShieldManAttack : public IAttack {
 public:
  static constexpr float kStopDistance = 20;
  static constexpr float kAdvanceDistance = 20;
  static constexpr float kStep = 10;
  static constexpr float kShieldCost = 2;

  Ref<GameObject> gunPoint;  // the gun model
  Ref<GameObject> shieldPoint;  // the shield model
  Ref<Pistol> pistol;
  Ref<NavmeshMovement> navmeshMovement;
  Vector3 bowPos;  // the last position ordered to shoot at

  void Start() override;
  void DoAttack(Vector3 position) override;
  void DisableAttack() override;
  void CallTriggerEnter(Collider* other) override;
  void CallTriggerExit(Collider* other) override;
  void FireBulletCallback();
};

}  // namespace bf
