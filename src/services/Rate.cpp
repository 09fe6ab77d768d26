#include "services/Rate.h"

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(Rate) {}

bool Rate::CheckForRating() { return false; }

void Rate::ShowRatePopUp() {}

}  // namespace bf
