#include "services/Ads.h"

#include "platform/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(Ads) {}

}  // namespace bf
