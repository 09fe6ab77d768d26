// The swordsman: always closes in on its order, and swings while an opponent stands in its front
// trigger. Each swing hits one collider of the other side inside the front box, for 10.
#pragma once

#include <vector>

#include "battle/IAttack.h"

namespace bf {

class SwordAttack : public IAttack {
 public:
  static constexpr float kDamage = 10;

  Ref<GameObject> swordPoint;
  Ref<GameObject> shieldPoint;
  Ref<NavmeshMovement> navmeshMovement;

  void Start() override;
  void DoAttack(Vector3 position) override;
  void DisableAttack() override;
  void CallTriggerEnter(Collider* other) override;
  void CallTriggerExit(Collider* other) override;
  void SwordAttackCallback();

 private:
  void ShowWeapons();
  std::vector<Collider*> hits_;  // reused by every swing
};

}  // namespace bf
