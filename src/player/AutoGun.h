// An automatic gun: each shot is a short routine (fire, flash, put the flash out), and a new shot
// cuts the last one's routine short.
#pragma once

#include "platform/scene/world.h"
#include "player/BaseGun.h"

namespace bf {

class AutoGun : public BaseGun {
 public:
  static constexpr float kFlashTime = 0.02f;

  Ref<GameObject> spawnPoint;
  Ref<GameObject> muzzle;

  AutoGun() = default;
  // A copy has no shot under way.
  AutoGun(const AutoGun& o) : BaseGun(o), spawnPoint(o.spawnPoint), muzzle(o.muzzle) {}

  void Fire(Vector3 dir, float damage) override;
  void Load(int bulletLayer, int collideLayer, const std::string& attackTag, Transform* source) override;

  void Awake() override;
  void OnDisable() override;

 private:
  void Shoot();
  RoutineHandle shot_;
  Vector3 dir_;
  float damage_ = 0;
};

}  // namespace bf
