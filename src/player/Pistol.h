// A single-shot gun: one projectile from the spawn point and a short muzzle flash.
#pragma once

#include "player/BaseGun.h"

namespace bf {

class Pistol : public BaseGun {
 public:
  static constexpr float kFlashTime = 0.03f;

  Ref<GameObject> spawnPoint;
  Ref<GameObject> muzzle;

  void Fire(Vector3 dir, float damage) override;
  void Load(int bulletLayer, int collideLayer, const std::string& attackTag, Transform* source) override;

  void Awake() override;
  void OnDisable() override;
};

}  // namespace bf
