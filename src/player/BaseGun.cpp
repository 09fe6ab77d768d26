#include "player/BaseGun.h"

#include <optional>

#include "core/Helper.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(BaseGun) {
  r.Field("firePistol", &BaseGun::firePistol);
  // Fires with whatever the recipe was last loaded with: "call PATH BaseGun.Fire X,Y,Z [DAMAGE]".
  r.Callable("Fire", [](BaseGun& g, Vector3 dir, std::optional<float> damage) {
    g.Fire(dir, damage.value_or(-1));
    return "fired";
  });
}

void BaseGun::LoadRecipe(IFire* recipe, int bulletLayer, int collideLayer, const std::string& attackTag,
                         Transform* source) {
  if (!recipe) return;
  recipe->bulletLayer = bulletLayer;
  recipe->attackLayer = collideLayer;
  recipe->attackTag = attackTag;
  recipe->source = source ? source->gameObject() : nullptr;
}

Vector3 BaseGun::ShotOrigin(const Ref<GameObject>& spawnPoint) const {
  const GameObject* point = spawnPoint.get();
  return point ? point->transform()->position() : transform()->position();
}

void BaseGun::Flash(const Ref<GameObject>& muzzle, float seconds) {
  GameObject* flash = muzzle.get();
  // A hidden gun shows no flash; one left on would still be lit when the gun comes back.
  if (!flash || !gameObject()->activeInHierarchy()) return;
  flash->SetActive(true);
  Helper::Wait(this, seconds, [muzzle] { Hide(muzzle); });
}

void BaseGun::Hide(const Ref<GameObject>& muzzle) {
  if (GameObject* flash = muzzle.get()) flash->SetActive(false);
}

}  // namespace bf
