/*
 * Registers the component and exposes its action list to scenes.
 */
#include "core/EnableActions.h"

namespace bf {

BF_REGISTER_COMPONENT(EnableActions) { r.Field("enableEvent", &EnableActions::enableEvent); }

}  // namespace bf
