#include "services/Ads.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(Ads) {}

}  // namespace bf
