#include "player/BaseGun.h"

#include <sstream>

#include "core/Helper.h"
#include "platform/scene/registry.h"

namespace bf {

namespace {

bool ParseDirection(const std::string& word, Vector3& out) {
  std::stringstream in(word);
  std::string part;
  float v[3];
  int n = 0;
  while (std::getline(in, part, ',')) {
    if (n == 3 || !ParseConsoleFloat(part, v[n])) return false;
    ++n;
  }
  if (n != 3) return false;
  out = {v[0], v[1], v[2]};
  return true;
}

}  // namespace

BF_REGISTER_COMPONENT(BaseGun) {
  r.Field("firePistol", &BaseGun::firePistol);
  // Fires with whatever the recipe was last loaded with: "call PATH BaseGun.Fire X,Y,Z DAMAGE".
  r.Callable("Fire", [](BaseGun& g, const ConsoleArgs& a) {
    Vector3 dir;
    float damage = -1;
    if (a.count() < 1 || a.count() > 2 || !ParseDirection(a[0], dir) ||
        (a.count() == 2 && !ParseConsoleFloat(a[1], damage)))
      return ConsoleResult::Error("expected a direction X,Y,Z and optionally a damage");
    g.Fire(dir, damage);
    return ConsoleResult::Ok("fired");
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
