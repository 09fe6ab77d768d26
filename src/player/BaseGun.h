// A gun on a shooter's model: it loads the shooter's side into its firing recipe, then fires it.
#pragma once

#include <string>

#include "platform/scene/object.h"
#include "player/IFire.h"

namespace bf {

class BaseGun : public Component {
 public:
  Ref<IFire> firePistol;  // the firing recipe

  virtual void Fire(Vector3 dir, float damage) = 0;
  virtual void Load(int bulletLayer, int collideLayer, const std::string& attackTag, Transform* source) = 0;

 protected:
  // Copies a shooter's side into a recipe: the bullet layer, the attacked layer, its tag, who fired.
  static void LoadRecipe(IFire* recipe, int bulletLayer, int collideLayer, const std::string& attackTag,
                         Transform* source);
  // Where shots start: the spawn point, or the gun itself when it has none.
  Vector3 ShotOrigin(const Ref<GameObject>& spawnPoint) const;
  // Shows the flash now and hides it after seconds by a delayed call on this gun.
  void Flash(const Ref<GameObject>& muzzle, float seconds);
  static void Hide(const Ref<GameObject>& muzzle);
};

}  // namespace bf
