#pragma once

#include "core/ALife.h"
#include "platform/scene/world.h"

namespace bf {

class BaseController;
class NavMeshObstacle;
class ParticleSystem;
class UIHealth;

// The health of a player's watch tower. It lives only while its slot is finished; a fallen tower
// turns back into an empty slot that has to be built again.
class PlayerTower : public ALife {
 public:
  Ref<ParticleSystem> fallParticle;
  Ref<NavMeshObstacle> navMeshObstacle;
  Ref<BaseController> baseController;
  // The tower's health bar, found below the tower when not set: shown while the tower stands.
  Ref<UIHealth> uIHealth;

  // ceil((100 + 50 L) * 0.4 * 0.1) * 10 in single precision: 40 + 20 per town-hall level.
  static int TowerHealth();

  // Brings the tower in line with its slot: off with no health while the slot is unfinished,
  // alive at full health once it is finished.
  void ResetInfo();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 protected:
  void OnHealthChange() override;
};

}  // namespace bf
