// The rifleman: long shots with the recipe's damage, turning to the target on every order while it shoots.
#pragma once

#include "battle/GunAttack.h"
#include "player/Rifle.h"

namespace bf {

class RifleManAttack : public GunAttack {
 public:
  static constexpr float kStopDistance = 30;
  static constexpr float kAdvanceDistance = 30;
  static constexpr float kStep = 10;

  Ref<Rifle> rifle;

 protected:
  Reach GetReach() const override { return {kStopDistance, kAdvanceDistance, kStep, true}; }
  BaseGun* Gun() const override { return rifle.get(); }
};

}  // namespace bf
