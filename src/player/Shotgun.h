// A spread gun: its own pellet recipe fires from the spawn point, with a short muzzle flash.
#pragma once

#include "player/BaseGun.h"
#include "player/FireShotgun.h"

namespace bf {

class Shotgun : public BaseGun {
 public:
  static constexpr float kFlashTime = 0.03f;

  Ref<FireShotgun> fireShotgun;
  Ref<GameObject> spawnPoint;
  Ref<GameObject> muzzle;

  void Fire(Vector3 dir, float damage) override;
  void Load(int bulletLayer, int collideLayer, const std::string& attackTag, Transform* source) override;

  void Awake() override;
  void OnDisable() override;
};

}  // namespace bf
