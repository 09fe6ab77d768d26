#include "battle/IAttack.h"

#include "platform/registry.h"

namespace bf {

// Registered so the members can name it as their base and soldiers can reference one.
BF_REGISTER_COMPONENT(IAttack) {}

}  // namespace bf
