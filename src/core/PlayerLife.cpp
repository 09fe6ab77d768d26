#include "core/PlayerLife.h"

#include "platform/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(PlayerLife) { r.Base<ALife>(); }

}  // namespace bf
