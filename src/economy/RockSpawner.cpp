#include "economy/RockSpawner.h"

#include "core/Helper.h"

namespace bf {

BF_REGISTER_COMPONENT(RockSpawner) { r.Field("rockTemplate", &RockSpawner::rockTemplate); }

void RockSpawner::Awake() { Instance = this; }

void RockSpawner::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

// The wait runs on the spawner, so a scene reload that takes the spawner cancels the regrowth.
void RockSpawner::SpawnRock(Vector3 position, Quaternion rotation) {
  Helper::Wait(this, kRegrowDelay, [this, position, rotation] {
    if (GameObject* templ = rockTemplate.get()) world()->pool().Spawn(*templ, position, rotation);
  });
}

}  // namespace bf
