#pragma once

#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace bf {

// Grows a fresh rock where a used-up one stood, a minute after it is ordered.
class RockSpawner : public Component {
 public:
  static inline RockSpawner* Instance = nullptr;
  static constexpr float kRegrowDelay = 60.0f;

  TemplateRef rockTemplate;

  void SpawnRock(Vector3 position, Quaternion rotation);

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace bf
