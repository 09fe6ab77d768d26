#include "services/Rate.h"

#include "platform/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(Rate) {}

}  // namespace bf
