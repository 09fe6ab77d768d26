#include "player/AutoGun.h"

namespace bf {

BF_REGISTER_COMPONENT(AutoGun) {
  r.Base<BaseGun>();
  r.Field("spawnPoint", &AutoGun::spawnPoint);
  r.Field("muzzle", &AutoGun::muzzle);
}

void AutoGun::Awake() { Hide(muzzle); }

void AutoGun::OnDisable() { Hide(muzzle); }

void AutoGun::Shoot() {
  if (IFire* recipe = firePistol.get()) recipe->Fire(dir_, ShotOrigin(spawnPoint), damage_);
}

void AutoGun::Fire(Vector3 dir, float damage) {
  World& world = World::Current();
  world.StopRoutine(shot_);
  shot_ = {};
  dir_ = dir;
  damage_ = damage;
  // A hidden gun runs no routines; its shot still leaves, without a flash.
  if (!gameObject()->activeInHierarchy()) {
    Shoot();
    return;
  }
  // The shot's state lives on the gun, so the routine captures only the gun and a step flag.
  bool flashing = false;
  shot_ = world.StartRoutine(this, [this, flashing]() mutable {
    if (!flashing) {
      flashing = true;
      Shoot();
      if (GameObject* flash = muzzle.get()) flash->SetActive(true);
      return Wait::Seconds(kFlashTime);
    }
    Hide(muzzle);
    return Wait::Done();
  });
}

void AutoGun::Load(int bulletLayer, int collideLayer, const std::string& attackTag, Transform* source) {
  LoadRecipe(firePistol.get(), bulletLayer, collideLayer, attackTag, source);
}

}  // namespace bf
