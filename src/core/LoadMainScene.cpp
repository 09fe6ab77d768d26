/*
 * Registers the component with no scene fields to fill in.
 */
#include "core/LoadMainScene.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(LoadMainScene) {}

}  // namespace bf
