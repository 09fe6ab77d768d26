#pragma once

#include <string>
#include <vector>

#include "core/GameTypes.h"
#include "core/ITrigger3dChild.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/world.h"

namespace bf {

class BaseController;

// A watch tower's cannon. While anything of the side it attacks stands in its range, it lobs a
// ball at its fixed aim point every few seconds and blasts everything round the point of impact.
// It sits on the finished tower, so it is silent while the slot is empty.
class Canon : public Component, public ITrigger3dChild {
 public:
  static constexpr float kReloadTime = 4.0f;
  static constexpr float kIdleCheck = 0.1f;
  static constexpr float kFlightTime = 1.0f;
  static constexpr float kJumpHeight = 5.0f;
  static constexpr float kStopDelay = 4.0f;  // after the enemy town hall falls
  static constexpr float kMinDamage = 3.0f;
  static constexpr float kBaseRadius = 3.0f;
  static constexpr float kRadiusPerLevel = 0.5f;
  static constexpr float kBaseDamage = 10.0f;
  static constexpr float kSpentLife = 3.0f;  // how long a landed ball and its blast linger
  static constexpr size_t kFlightsRoom = 4;  // balls in the air at once: one, unless shot by hand

  // Scene data.
  float damageRadius = 3;
  std::string attackLayer = "Enemy";
  Ref<GameObject> dirTarget;  // the aim point
  Ref<GameObject> startPoint;
  TemplateRef cannonballTemplate;
  TemplateRef explosion;
  float maxDamage = 5;

  // State.
  int count = 0;  // colliders of the attacked side in range
  Ref<BaseController> baseController;

  // A player's cannon grows with the first watch tower's level; an enemy's keeps its scene values.
  void TowerLevelUp(BaseType type);
  void EnemyTownHallFall();
  void PlayerHomeReturn();
  // The damage one blast deals: maxDamage truncated, never below 3.
  int BlastDamage() const;
  int AttackedLayer() const;

  void OnTriggerEnterFromChild(Collider* other) override;
  void OnTriggerExitFromChild(Collider* other) override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void StartFiring();
  void Shoot();
  void Impact(const Ref<GameObject>& ball, const Ref<GameObject>& blast);

  // The colliders counted in: a soldier that dies in range leaves on another layer, and must still
  // leave the count.
  std::vector<Ref<Collider>> inRange_;
  RoutineHandle firing_;
  std::vector<Collider*> hits_;
  // The balls in the air with their blasts, oldest first: every flight takes kFlightTime, so they
  // land in this order, and a landing's callback need hold no more than the cannon.
  struct Flight {
    Ref<GameObject> ball;
    Ref<GameObject> blast;
  };
  std::vector<Flight> flights_;
};

}  // namespace bf
