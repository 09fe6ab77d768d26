// The jet's bombing run: it takes off and hovers above its walking root, and drops one bomb at a
// time from its two racks in turn. The blast is the tank's (see TankAttack.h).
#pragma once

#include "battle/TankAttack.h"

namespace bf {

class FighterAttack : public IAttack {
 public:
  static constexpr float kWalkInDistance = 30;
  static constexpr float kStep = 10;
  static constexpr float kFlightPerUnit = 0.04f;
  static constexpr float kWindUp = 1.0f;
  static constexpr float kReload = 2.0f;
  static constexpr float kTrailLife = 4;  // the trail fades out after its bomb is gone
  static constexpr float kSlowEffects = 0.5f;
  static constexpr float kTakeOffDelay = 2;
  static constexpr float kTakeOffTime = 4;
  static constexpr float kFlightHeight = 6;
  static constexpr float kHoverDelay = 8;
  static constexpr float kHoverTime = 2;
  static constexpr float kHoverHeight = 5.5f;
  static constexpr float kWreckSpin = 2;
  static constexpr float kWreckLife = 5;
  static constexpr Vector3 kWreckSize{3, 0.5f, 2.4f};

  Ref<GameObject> jetModel;  // flown at a height above the root
  Ref<ParticleSystem> ps1, ps2;
  TemplateRef bombTemplate;  // its second child is the trail
  Ref<GameObject> launchPoint1, launchPoint2;
  float damageRadius = 2;
  TemplateRef explosion;
  Event<> onDeathEvent;
  bool isAttacking = false;
  int maxDamage = 10;
  Ref<NavmeshMovement> navmeshMovement;
  Ref<ALife> life;
  int count = 0;  // bombs dropped; picks the rack

  void Start() override;
  void OnDisable() override;
  void DoAttack(Vector3 position) override;
  void DisableAttack() override {}

  Blast BlastOf() const { return {attackMask, damageRadius, maxDamage}; }

 private:
  void Bomb(Vector3 position);
  void Drop(Vector3 position);
  void SetEffectSpeed(float speed);
  void OnHealthChange();
  bool subscribed_ = false;
  std::vector<Collider*> hits_;  // Blast::Hit's list
};

}  // namespace bf
