// The shotgun man: a spread of level pellets at short range, turning to the target on every order while it shoots.
#pragma once

#include "battle/IAttack.h"
#include "player/Shotgun.h"

namespace bf {

class ShotgunAttack : public IAttack {
 public:
  static constexpr float kStopDistance = 20;
  static constexpr float kAdvanceDistance = 20;
  static constexpr float kStep = 12;

  Ref<GameObject> gunPoint;  // the gun model
  Ref<Shotgun> shotgun;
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
