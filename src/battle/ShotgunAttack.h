// The shotgun man: a spread of level pellets at short range, turning to the target on every order while it shoots.
#pragma once

#include "battle/GunAttack.h"
#include "player/Shotgun.h"

namespace bf {

class ShotgunAttack : public GunAttack {
 public:
  static constexpr float kStopDistance = 20;
  static constexpr float kAdvanceDistance = 20;
  static constexpr float kStep = 12;

  Ref<Shotgun> shotgun;

 protected:
  Reach GetReach() const override { return {kStopDistance, kAdvanceDistance, kStep, true}; }
  BaseGun* Gun() const override { return shotgun.get(); }
};

}  // namespace bf
