#pragma once

#include "platform/scene/world.h"

namespace bf {

// Marks its object to survive scene loads.
class DontDestroy : public Component {
 public:
  void Awake() override { World::Current().DontDestroyOnLoad(gameObject()); }
};

}  // namespace bf
