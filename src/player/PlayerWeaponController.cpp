// STAND-IN: see the header; replaced by the full weapon controller.
#include "player/PlayerWeaponController.h"

#include "platform/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(PlayerWeaponController) {}

void PlayerWeaponController::ReadyForAttack() { OnShowWeapon.Raise(true); }

}  // namespace bf
