#pragma once

#include "platform/scene/world.h"

namespace bf {

// The start-up scene's one job: once every start-up object exists, load the main scene.
class LoadMainScene : public Component {
 public:
  static constexpr int kMainSceneIndex = 1;
  void Start() override { World::Current().LoadScene(kMainSceneIndex); }
};

}  // namespace bf
