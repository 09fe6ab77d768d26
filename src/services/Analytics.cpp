#include "services/Analytics.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(Analytics) {}

}  // namespace bf
