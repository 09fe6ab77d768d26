/*
 * Registers the rifle on top of Pistol's registration, adding no fields.
 */
#include "player/Rifle.h"

namespace bf {

BF_REGISTER_COMPONENT(Rifle) { r.Base<Pistol>(); }

}  // namespace bf
