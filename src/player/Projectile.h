// A bullet, pellet or arrow: flies on its rigid body and hurts the first collider with its target
// tag that its trigger touches, then goes back to the pool. Every copy comes from the pool.
#pragma once

#include <string>

#include "platform/scene/object.h"

namespace bf {

class Collider;
class Rigidbody;

class Projectile : public Component {
 public:
  int attackLayer = 0;  // Enemy (7) marks a shot of the player's side
  std::string attackTag;
  float baseDamage = 5;    // dealt on a hit
  Ref<GameObject> source;  // the shooter, for the player character's shots

  // Found at creation on the same object.
  Ref<Collider> box;  // the trigger, switched off on the first hit
  Ref<Rigidbody> body;

  void Awake() override;
  void OnEnable() override;
  void OnTriggerEnter(Collider* other) override;
};

}  // namespace bf
