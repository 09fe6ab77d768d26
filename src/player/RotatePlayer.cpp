/*
 * Reports the end of an animation state as an event, to which PlayerWeaponController subscribes.
 */
#include "player/RotatePlayer.h"

#include "core/EventsController.h"

namespace bf {

BF_REGISTER_STATE_BEHAVIOUR(RotatePlayer);

void RotatePlayer::OnStateExit(Animator& /*animator*/, const AnimStateInfo& /*state*/, int /*layer*/) {
  EventsController::RaiseAutoGunStateExit();
}

}  // namespace bf
