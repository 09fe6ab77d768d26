#pragma once

#include <string>
#include <vector>

#include "core/ITrigger3dChild.h"
#include "platform/scene/world.h"
#include "player/BaseGun.h"

namespace bf {

class ALife;
class BaseController;
class Collider;

// A watch tower's gatling gun. It lists what of the side it attacks comes into range, turns its
// barrel toward the first of them and fires faster as the tower is upgraded. It sits on the
// finished tower, so it is silent while the slot is empty.
class GatlingGun : public BaseGun, public ITrigger3dChild {
 public:
  static constexpr float kBasePeriod = 0.3f;
  static constexpr float kPeriodPerLevel = 0.007f;
  static constexpr float kFlashTime = 0.03f;
  static constexpr float kSpread = 0.3f;  // up or down from the spawn point
  static constexpr float kSmoothTime = 0.05f;
  static constexpr int kFlashTwist = 30;  // the flash turns by a whole degree below this per shot

  // Scene data.
  Ref<GameObject> gun;  // the barrel that turns
  Ref<GameObject> targetCollider;
  Ref<GameObject> spawnPoint;
  Ref<GameObject> muzzle;

  // State.
  std::string tag;
  int layer = 0;
  std::vector<Ref<ALife>> enemyList;  // in range, in order of entry
  Ref<BaseController> baseController;

  // Seconds between shots at the tower's stored level: 0.3 at level 0, 0.167 at level 19.
  float FirePeriod() const;
  // The barrel's forward after one frame of dt turning from current toward target (both unit).
  static Vector3 SmoothForward(Vector3 current, Vector3 target, float dt);

  void Fire(Vector3 dir, float damage) override;
  void Load(int bulletLayer, int collideLayer, const std::string& attackTag, Transform* source) override;
  void OnTriggerEnterFromChild(Collider* other) override;
  void OnTriggerExitFromChild(Collider* other) override;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void StartFiring();
  RoutineHandle firing_;
};

}  // namespace bf
