/*
 * Registers the rifleman's rifle reference, with GunAttack as the registered base.
 */
#include "battle/RifleManAttack.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(RifleManAttack) {
  r.Base<GunAttack>();
  r.Field("rifle", &RifleManAttack::rifle);
}

}  // namespace bf
