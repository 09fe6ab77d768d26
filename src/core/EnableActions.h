#pragma once

#include "core/SceneAction.h"

namespace bf {

// Runs its scene-bound actions each time it is enabled.
class EnableActions : public Component {
 public:
  std::vector<SceneAction> enableEvent;
  void OnEnable() override { RunSceneActions(enableEvent, World::Current()); }
};

}  // namespace bf
