#include "battle/ShieldManAttack.h"

#include "core/ALife.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(ShieldManAttack) {
  r.Base<GunAttack>();
  r.Field("shieldPoint", &ShieldManAttack::shieldPoint);
  r.Field("pistol", &ShieldManAttack::pistol);
}

void ShieldManAttack::Start() {
  GunAttack::Start();
  if (GameObject* s = shieldPoint.get()) s->SetActive(true);
  // It starts 2 points down, through the ordinary damage path: multiplier, ignore chance and the
  // health notification all apply.
  if (ALife* life = GetComponent<ALife>()) life->TakeDamage(kShieldCost);
}

}  // namespace bf
