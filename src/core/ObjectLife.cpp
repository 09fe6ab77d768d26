/*
 * Registers the object health component on top of PlayerLife's registration.
 */
#include "core/ObjectLife.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(ObjectLife) { r.Base<PlayerLife>(); }

}  // namespace bf
