// The shield man: pistol shots from behind a shield, paid for with a scratch of its own health at start.
#pragma once

#include "battle/GunAttack.h"
#include "player/Pistol.h"

namespace bf {

class ShieldManAttack : public GunAttack {
 public:
  static constexpr float kStopDistance = 20;
  static constexpr float kAdvanceDistance = 20;
  static constexpr float kStep = 10;
  static constexpr float kShieldCost = 2;

  Ref<GameObject> shieldPoint;  // the shield model
  Ref<Pistol> pistol;

  void Start() override;

 protected:
  Reach GetReach() const override { return {kStopDistance, kAdvanceDistance, kStep, false}; }
  BaseGun* Gun() const override { return pistol.get(); }
};

}  // namespace bf
