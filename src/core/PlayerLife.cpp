/*
 * Registers the player health component on top of ALife's registration.
 */
#include "core/PlayerLife.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(PlayerLife) { r.Base<ALife>(); }

}  // namespace bf
