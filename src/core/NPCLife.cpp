/*
 * Registers the soldier health component on top of PlayerLife's registration.
 */
#include "core/NPCLife.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(NPCLife) { r.Base<PlayerLife>(); }

}  // namespace bf
