#include "core/DontDestroy.h"

#include "platform/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(DontDestroy) {}

}  // namespace bf
