/*
 * Registers the component and binds its action list as disableEvent.
 */
#include "core/SyncDisable.h"

namespace bf {

BF_REGISTER_COMPONENT(SyncDisable) { r.Field("disableEvent", &SyncDisable::disableEvent); }

}  // namespace bf
