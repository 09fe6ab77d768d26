// The rifleman: long shots with the recipe's damage, turning to the target on every order while it shoots.
#pragma once

#include "battle/IAttack.h"
#include "player/Rifle.h"

namespace bf {

class RifleManAttack : public IAttack {
 public:
  static constexpr float kStopDistance = 30;
  static constexpr float kAdvanceDistance = 30;
  static constexpr float kStep = 10;

  Ref<GameObject> gunPoint;  // the gun model
  Ref<Rifle> rifle;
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
