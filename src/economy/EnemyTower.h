#pragma once

#include "core/ALife.h"
#include "platform/animation/tween.h"
#include "platform/scene/world.h"

namespace bf {

class BaseController;
class NavMeshObstacle;
class NPCController;
class ParticleSystem;

// The health of a destructible building of the enemy base. The one marked as the main town hall
// ends the battle when it falls. Sunk buildings stand again when the player gets home; broken
// ones are not rebuilt.
class EnemyTower : public ALife {
 public:
  static constexpr float kSoldierDropDamage = 100;
  static constexpr float kHomeBreakDamage = 1000;

  bool isMainTownHall = false;
  Ref<GameObject> brokenParts;
  Ref<NPCController> nPCController;  // an enemy soldier standing on the building, if any
  Ref<ParticleSystem> fallParticle;
  Ref<NavMeshObstacle> navMeshObstacle;

  // Stands the building up at the level's tower health.
  void ResetInfo();
  void OnHomeReach();
  void OnPlayerDead();
  void OnPlayerRevive();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  void OnHealthChange() override;

 private:
  void Fall();
  void StopFallTweens();

  Ref<BaseController> slot_;  // the enemy slot on the same object, for its finished model
  bool standing_ = true;      // a fallen building falls only once until it is rebuilt
  Tween sink_;
  Tween shake_;
  Vector3 shakeHome_;
};

}  // namespace bf
