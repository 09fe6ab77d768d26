#pragma once

#include "core/GameTypes.h"
#include "platform/scene/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"

namespace bf {

// The dial over a barrack: it sweeps once per spawn interval of the barrack's soldier kind and
// shows how many soldiers of the kind the player owns.
class RadialTimerUI : public Component {
 public:
  static constexpr const char* kArc = "_Arc2";  // degrees of the dial's arc; 360 at rest
  static constexpr float kBackdropIn = 0.1f;
  static constexpr float kBackdropOut = 0.2f;
  static constexpr float kBackdropDelay = 0.1f;  // after the sweep

  NPCType _npcType = NPCType::Swordsman;
  Ref<SpriteRenderer> fillImage;
  Ref<SpriteRenderer> bgImage;
  Ref<Text> counterText;
  // The sweep for a changed soldier count; the barrack's spawner gives its own at start.
  float spawnTime = 3;

  void StartSpawning(NPCType npcType, float duration);
  void BarrackUpdateEvent(NPCType npcType);
  void FillAnimation(float duration);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void WriteCount();
  PropertyBlock block_;
  bool hasSpawner_ = false;  // a dial with no spawner above it belongs to no kind
};

}  // namespace bf
