// STAND-IN: only what the player controller calls on the weapon controller. The full component
// (tools, weapons, front trigger, mode switches) replaces this file.
#pragma once

#include "platform/event.h"
#include "platform/object.h"

namespace bf {

class PlayerWeaponController : public Component {
 public:
  // Told true on entering attack mode and false on entering mining mode.
  Event<bool> OnShowWeapon;

  PlayerWeaponController() = default;
  // Copies keep no listeners of the original.
  PlayerWeaponController(const PlayerWeaponController& o) : Component(o) {}

  // Attack mode. Stand-in: only tells the listeners.
  void ReadyForAttack();
};

}  // namespace bf
