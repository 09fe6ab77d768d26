// The base of every soldier's attack behaviour. The soldier controller forwards the battle's
// orders to it; each member decides how to carry them out (walk up and swing, shoot, lob a shell).
#pragma once

#include "platform/math.h"
#include "platform/object.h"

namespace bf {

class IAttack : public Component {
 public:
  // Attack the given position: a soldier's, a point on a building, or the player.
  virtual void DoAttack(Vector3 position) = 0;
  // Stop the attack loop running now, before a new order.
  virtual void DisableAttack() = 0;
};

}  // namespace bf
