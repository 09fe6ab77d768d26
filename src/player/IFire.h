// A firing recipe: how a gun launches its projectiles. Several guns may point at one recipe, so a
// shooter loads its layers, target tag and identity into it right before every shot; both happen
// back to back on the one game thread.
#pragma once

#include <string>

#include "platform/scene/object.h"
#include "platform/scene/registry.h"

namespace bf {

class Projectile;

class IFire : public Component {
 public:
  int bulletLayer = 0;     // given to each projectile: the shooter's layer
  int attackLayer = 0;     // the layer the shot is meant for; Enemy marks the player's side
  std::string attackTag;   // a collider must carry it to be hit
  Ref<GameObject> source;  // who fired; only the player character's shots set it
  int baseDamage = 5;      // used when a caller passes a negative damage

  int BaseDamage() const { return baseDamage; }

  virtual void Fire(Vector3 dir, Vector3 spawnPos, float damage) = 0;

 protected:
  // Takes one projectile of templ from the pool at spawnPos facing along the unit direction, loads
  // it from the recipe, sets it flying and schedules its return for the end of its range. Null
  // when there is no template.
  Projectile* Launch(const TemplateRef& templ, const Vector3& unitDir, const Vector3& spawnPos, float damage,
                     float speed, float range);
};

}  // namespace bf
