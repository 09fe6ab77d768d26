#pragma once

#include <vector>

#include "platform/scene/physics_components.h"
#include "platform/scene/world.h"

namespace bf {

class ALife;
class Animator;
class FloatingJoystick;
class JoystickMovement;
class ParticleSystem;
class PlayerWeaponController;
class UIHealth;

// The character the user steers: walks after the joystick, turns on and attacks the nearest
// live enemy in front of it while the stick rests, and handles its health, death and revival.
class PlayerController : public Component {
 public:
  static constexpr float kTargetingPeriod = 0.2f;
  static constexpr float kAttackTurnSmoothTime = 0.05f;
  static constexpr float kSweepHalfSize = 2;
  static constexpr float kSweepLength = 20;
  static constexpr float kLightTouchSqr = 0.1f;
  static constexpr float kNoTarget = 10000;  // where the aim marker is parked, on every axis

  // Scene data.
  Ref<FloatingJoystick> joystick;
  Ref<Animator> animator;
  Ref<UIHealth> uIHealth;  // the bar over the character: shown only while a weapon is out
  Ref<ParticleSystem> playerHealthParticle;
  Ref<GameObject> enemyTarget;  // the aim marker the rig looks at

  // Found at creation on the same object.
  Ref<JoystickMovement> joystickMovement;
  Ref<PlayerWeaponController> playerWeapon;
  Ref<ALife> life;

  bool disabled = false;  // defeated: the joystick is ignored until revival
  Ref<ALife> hitTarget;

  // Health from the hospital level: 100 plus 20 per level.
  static int MaxHealthForLevel();
  // The character itself, not one of the player's soldiers, which share its layer and tag: what
  // building slots, upgrade zones and the home trigger answer to.
  static bool IsPlayerCharacter(const GameObject* go);

  // Handlers.
  void OnHealthChange();
  void PlayerTowerFall();
  void PlayerHealEvent();
  void PlayerLevelUpEvent();
  void ArmorLevelUp();
  // The health bar fully visible or fully transparent.
  void ShowWeapon(bool show);
  void PlayerReviveEvent();
  void LockPlayerHealth();
  void UnlockPlayerHealth();

  // One pass of the targeting routine.
  void ScanForTarget();
  // How far away a target may stand for the character's weapon to reach it.
  float TargetReach() const;
  bool targeting() const;

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  void StartTargeting();
  void SetBool(const char* name, bool value);
  void SetFloat(const char* name, float value);
  ALife* LiveTarget() const;

  std::vector<RaycastHit> hits_;
  RoutineHandle targetingRoutine_;
  bool dead_ = false;
};

}  // namespace bf
