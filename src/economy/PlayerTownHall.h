#pragma once

#include "core/ALife.h"
#include "platform/animation/tween.h"
#include "platform/scene/world.h"

namespace bf {

class BaseController;
class ParticleSystem;

// What the town halls and towers share: taking a building out of physical play and back, and
// its two ways of falling, sinking into the ground or breaking apart.
struct BuildingFall {
  static constexpr Vector3 kAwayCentre{0, 1000, 0};
  static constexpr float kSinkHeight = -8;
  static constexpr float kSinkTime = 4;
  static constexpr float kShakeStrength = 0.1f;
  static constexpr int kShakeVibrato = 10;
  static constexpr float kShakeRandomness = 90;
  static constexpr float kBreakTorque = 7;
  static constexpr float kParticleTime = 3.5f;

  // Nothing can touch or hit a building whose box centres sit far above it; the colliders stay
  // enabled so that restoring them is just moving them back. Only the height of `centre` is taken:
  // a box keeps its place across the ground (a slot's pad lies in front of its building).
  static void MoveBoxCentres(GameObject* go, const Vector3& centre);
  // Sets the bodies under brokenParts loose, each with a random spin.
  static void Break(Transform* brokenParts);
  // Tweens the model's height (its local height or its world height) down into the ground, then
  // hides it, since a tall model's roof and flag would still stick out; sunk runs after that. The
  // caller shakes the model's first child (and the camera) alongside, and shows the model again
  // when the building stands again.
  static Tween Sink(Transform* model, bool localHeight, std::function<void()> sunk);
  static Tween Shake(Transform* t);
  // Plays the effect now and stops it kParticleTime later; the delay belongs to host.
  static void PlayParticle(Component* host, ParticleSystem* particle);

  // The slot's finished building (its last stage), or null.
  static GameObject* FinishedModel(const BaseController* slot);
  static GameObject* UpgradeZone(const BaseController* slot);
};

// The health of the player's town hall. Its fall loses the level; a revive raises it again.
class PlayerTownHall : public ALife {
 public:
  static constexpr float kHealthBarDelay = 1;
  static constexpr float kUpgradeZoneDelay = 4;

  Ref<GameObject> brokenParts;
  Ref<GameObject> healthBar;
  Ref<ParticleSystem> fallParticle;
  Ref<BaseController> baseController;
  RoutineHandle callback;  // the pending re-show of the upgrade zone
  bool hasFallen = false;

  // 100 + 50 per town-hall level.
  static int TownHallHealth();

  void OnLevelUp();
  void EnableHealthBar(int index);
  void OnPlayerRevive();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  void OnHealthChange() override;

 private:
  void Fall();
  bool falling_ = false;  // the fall runs once until a revive stands the hall up again
};

}  // namespace bf
