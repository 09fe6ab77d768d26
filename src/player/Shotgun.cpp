/*
 * Fires the pellet recipe and flashes the muzzle; Load prepares the recipe before Fire uses it.
 */
#include "player/Shotgun.h"

namespace bf {

BF_REGISTER_COMPONENT(Shotgun) {
  r.Base<BaseGun>();
  r.Field("fireShotgun", &Shotgun::fireShotgun);
  r.Field("spawnPoint", &Shotgun::spawnPoint);
  r.Field("muzzle", &Shotgun::muzzle);
}

void Shotgun::Awake() { Hide(muzzle); }

// A gun put away during a flash must not reappear with its muzzle lit.
void Shotgun::OnDisable() { Hide(muzzle); }

void Shotgun::Fire(Vector3 dir, float damage) {
  // An unset recipe fires nothing, yet the muzzle still flashes.
  if (FireShotgun* recipe = fireShotgun.get()) recipe->Fire(dir, ShotOrigin(spawnPoint), damage);
  Flash(muzzle, kFlashTime);
}

void Shotgun::Load(int bulletLayer, int collideLayer, const std::string& attackTag, Transform* source) {
  LoadRecipe(fireShotgun.get(), bulletLayer, collideLayer, attackTag, source);
}

}  // namespace bf
