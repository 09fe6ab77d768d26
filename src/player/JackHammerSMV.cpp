#include "player/JackHammerSMV.h"

#include "platform/scene/animator_component.h"
#include "platform/scene/transform_tweens.h"
#include "player/PlayerWeaponController.h"

namespace bf {

BF_REGISTER_STATE_BEHAVIOUR(JackHammerSMV);

void JackHammerSMV::OnStateEnter(Animator& animator, const AnimStateInfo& /*state*/, int /*layer*/) {
  if (!playerWeapon) playerWeapon = animator.gameObject()->GetComponentInParent<PlayerWeaponController>(true);
  PlayerWeaponController* weapon = playerWeapon.get();
  Transform* holder = weapon ? weapon->AxePoint() : nullptr;
  if (!holder || holder->childCount() == 0) return;
  Transform* tool = holder->GetChild(0);
  // A swing started again before the last drive ended starts over from the start pose.
  animator.world()->tweens().KillTarget(tool->gameObject());
  tool->SetLocalPosition(startLocalPos);
  tool->SetLocalEulerAngles(startEularAngle);
  DOLocalMove(tool, endLocalPos, kDriveTime).SetDelay(delay);
  DOLocalRotate(tool, endEularAngle, kDriveTime).SetDelay(delay);
}

}  // namespace bf
