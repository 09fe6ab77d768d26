#pragma once

#include "core/SceneAction.h"

namespace bf {

// Runs its scene-bound actions each time it is disabled.
class SyncDisable : public Component {
 public:
  std::vector<SceneAction> disableEvent;
  void OnDisable() override { RunSceneActions(disableEvent, World::Current()); }
};

}  // namespace bf
