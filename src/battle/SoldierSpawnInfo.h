// A spawner of one soldier kind. Here only the free formation slots, which a fallen soldier hands
// back; the spawning itself builds on this.
#pragma once

#include <vector>

#include "platform/object.h"

namespace bf {

class SoldierSpawnInfo : public Component {
 public:
  // Free formation slots, used as a stack: the back is the top.
  std::vector<int> indices;

  // Takes a slot back; a negative slot (a soldier that never had one) is ignored.
  void ReturnIndex(int index);
};

}  // namespace bf
