#include "core/LoadMainScene.h"

#include "platform/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(LoadMainScene) {}

}  // namespace bf
