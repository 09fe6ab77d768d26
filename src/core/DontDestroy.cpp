/*
 * Registers the component with no fields, so scenes set nothing on it.
 */
#include "core/DontDestroy.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(DontDestroy) {}

}  // namespace bf
