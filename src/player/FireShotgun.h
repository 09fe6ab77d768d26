// A spread of pellets per shot. Pellets always fly level, whatever the aim's pitch.
#pragma once

#include "player/IFire.h"

namespace bf {

class FireShotgun : public IFire {
 public:
  static constexpr float kSpread = 0.4f;  // added to the aim's x and z, each way

  TemplateRef bulletPref;  // a template carrying a Projectile
  float speed = 0;
  float range = 0;
  int pelletCount = 0;

  void Fire(Vector3 dir, Vector3 spawnPos, float damage) override;
};

}  // namespace bf
