// What the three gunners share: the gun model shown at start, the aim and the advance on every
// order, the "BowAttack" flag the front trigger drives, and one shot at the clip's hit frame.
// Each gunner gives its ranges, how it turns to the target, and its gun.
#pragma once

#include "battle/IAttack.h"

namespace bf {

class GunAttack : public IAttack {
 public:
  Ref<GameObject> gunPoint;  // the gun model
  Ref<NavmeshMovement> navmeshMovement;
  Vector3 bowPos;  // the last position ordered to shoot at

  void Start() override;
  void DoAttack(Vector3 position) override;
  void DisableAttack() override;
  void CallTriggerEnter(Collider* other) override;
  void CallTriggerExit(Collider* other) override;
  void FireBulletCallback();

 protected:
  struct Reach {
    float stopDistance;     // beyond it a soldier that cannot walk holds its fire
    float advanceDistance;  // beyond it the soldier walks closer
    float step;             // how far it walks each order
    bool turnEveryOrder;    // turns on every order, or only when a new volley starts
  };
  virtual Reach GetReach() const = 0;
  virtual BaseGun* Gun() const = 0;
};

}  // namespace bf
