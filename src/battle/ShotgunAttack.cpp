/*
 * Registers the shotgun attack's gun reference on top of GunAttack's fields.
 */
#include "battle/ShotgunAttack.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(ShotgunAttack) {
  r.Base<GunAttack>();
  r.Field("shotgun", &ShotgunAttack::shotgun);
}

}  // namespace bf
