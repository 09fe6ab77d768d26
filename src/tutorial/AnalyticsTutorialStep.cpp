#include "services/Analytics.h"

namespace bf {

// The analytics service is not built yet: until it is, the steps the tutorial reports go nowhere.
void Analytics::Tutorial(int /*stepNo*/) {}

}  // namespace bf
