#include "services/Analytics.h"

#include "platform/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(Analytics) {}

}  // namespace bf
