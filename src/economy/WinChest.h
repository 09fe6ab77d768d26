#pragma once

#include <vector>

#include "platform/scene/world.h"

namespace bf {

class Animator;
class LineRenderer;
class ParticleSystem;
class ReturnHomeMarker;

// The reward chest on the near bank. It opens a moment after the enemy's town hall falls, bursts,
// and asks for the level-end coin popup while the burst is still going; the player's return home
// closes it again, sparkling for the next battle.
class WinChest : public Component {
 public:
  static constexpr float kOpenDelay = 4.0f;
  // The popup comes this long before the burst's nominal end: the burst's duration less the lead
  // (a negative wait ends at once), then a further short wait.
  static constexpr float kPopupLead = 0.8f;
  static constexpr float kPopupAfter = 0.2f;

  Ref<Animator> animator;  // with the bool "IsOpen"
  Ref<ParticleSystem> chestOpenParticle;
  Ref<ParticleSystem> chestSparkleParticle;
  Ref<ReturnHomeMarker> chestMarker;
  bool isOpened = false;

  void EnemyTowerFall();
  void ReachHome();
  void OpenChest();
  void CloseChest();
  // The opening animation's moment the lid is open (the model's AnimationEvents relay).
  void ChestOpenCallback();

  void OnEnable() override;
  void OnDisable() override;
};

// The cables that drop onto a unit being lifted away: they start high above the hook.
class Hook : public Component {
 public:
  static constexpr float kStartHeight = 12.0f;
  static constexpr float kDropTime = 2.0f;

  std::vector<Ref<LineRenderer>> wires;  // each on its own child object

  void DropHook(float delay);

  void Awake() override;
};

// The chute of a dropped reinforcement: it folds over and shrinks on landing, then goes.
class Parachute : public Component {
 public:
  static constexpr float kFoldTime = 1.0f;
  static constexpr float kShrinkTime = 0.9f;
  static constexpr float kFoldAngle = -90.0f;

  void DropParachute();
};

}  // namespace bf
