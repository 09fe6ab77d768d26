#include "player/Pistol.h"

namespace bf {

BF_REGISTER_COMPONENT(Pistol) {
  r.Base<BaseGun>();
  r.Field("spawnPoint", &Pistol::spawnPoint);
  r.Field("muzzle", &Pistol::muzzle);
}

void Pistol::Awake() { Hide(muzzle); }

// The delayed hide dies with a hidden gun, so the flash goes out with it.
void Pistol::OnDisable() { Hide(muzzle); }

void Pistol::Fire(Vector3 dir, float damage) {
  if (IFire* recipe = firePistol.get()) recipe->Fire(dir, ShotOrigin(spawnPoint), damage);
  Flash(muzzle, kFlashTime);
}

void Pistol::Load(int bulletLayer, int collideLayer, const std::string& attackTag, Transform* source) {
  LoadRecipe(firePistol.get(), bulletLayer, collideLayer, attackTag, source);
}

}  // namespace bf
