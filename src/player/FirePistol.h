// One projectile per shot, straight along the aim.
#pragma once

#include "player/IFire.h"

namespace bf {

class FirePistol : public IFire {
 public:
  TemplateRef bulletPref;  // the projectile template
  float speed = 0;         // units per second
  float range = 0;         // units

  void Fire(Vector3 dir, Vector3 spawnPos, float damage) override;
};

}  // namespace bf
