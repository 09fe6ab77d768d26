// The heavy attackers: the tank lobs one shell at a time, the jet drops one bomb at a time. They
// take the tick's orders like any soldier but ignore the front trigger and the hit frames: each
// order starts a timed routine of their own, and the damage lands when the projectile does, on
// everything of the opposing side within a small radius.
#pragma once

#include <vector>

#include "battle/IAttack.h"
#include "platform/base/event.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace bf {

class ALife;
class ParticleSystem;

// What a landing shell or bomb does at p: the damage of the attacker that let it go.
struct Blast {
  static constexpr int kMaxHits = 5;          // the rest inside the radius are spared
  static constexpr int kSoldierDamage = 10;   // to anything carrying a soldier controller
  static constexpr int kMinOtherDamage = 3;   // buildings, towers and the player take at least this
  static constexpr float kEffectLife = 3.0f;  // the effect copy outlives its burst, then goes

  int attackMask = 0;
  float damageRadius = 2;
  int maxDamage = 10;

  // The damage one collider takes from this blast.
  int DamageTo(const Collider* c) const;
  // Hurts the first colliders inside the radius of p; the killed ones with a ragdoll are thrown
  // away from `from` (the projectile). Returns how many were hit. `found` is the caller's list,
  // kept between blasts so that a blast allocates nothing.
  int Hit(Vector3 p, Vector3 from, std::vector<Collider*>& found) const;
  int Hit(Vector3 p, Vector3 from) const {
    std::vector<Collider*> found;
    return Hit(p, from, found);
  }

  // A copy of the effect template at p, waiting for its projectile to land; null without one.
  static ParticleSystem* EffectAt(World& w, const GameObject* effectTemplate, Vector3 p);
  // What is seen and heard of a landing at p: the effect goes off and goes kEffectLife later, and
  // the hit sounds at the attacker (at the projectile once the attacker is gone). Returns where the
  // projectile is, the `from` of Hit.
  static Vector3 Land(World& w, ParticleSystem* effect, const GameObject* projectile, const Component* attacker,
                      Vector3 p);
};

// A part thrown off a soldier at its death (a turret, a jet's model) falls past the soldier's own
// body instead of landing on it.
void IgnoreOwnBody(const GameObject& soldier, const Collider* part);

// A heavy attacker's round, one shell or bomb at a time: the wind-up, then the aim and its settle
// (for an attacker with an aim step), the release and a frame, then the reload. The attacker's
// isAttacking holds while the round runs, and the orders that come meanwhile are dropped.
template <class Attacker>
struct HeavyRound {
  float windUp = 0;
  void (Attacker::*aim)(Vector3) = nullptr;  // followed by a frame and the settle
  float settle = 0;
  void (Attacker::*release)(Vector3) = nullptr;
  float reload = 0;
};

// The routine holds `round` by its address: make it a static constexpr of the attacker.
template <class Attacker>
void StartHeavyRound(Attacker* a, Vector3 position, const HeavyRound<Attacker>& round) {
  if (a->isAttacking) return;
  a->isAttacking = true;
  enum Step { kWindUp, kAim, kSettle, kRelease, kReload, kEnd };
  a->world()->StartRoutine(a, [a, position, r = &round, step = 0]() mutable -> Wait {
    switch (step++) {
      case kWindUp:
        if (!r->aim) step = kRelease;
        return Wait::Seconds(r->windUp);
      case kAim:
        (a->*r->aim)(position);
        return Wait::NextFrame();
      case kSettle:
        return Wait::Seconds(r->settle);
      case kRelease:
        (a->*r->release)(position);
        return Wait::NextFrame();
      case kReload:
        return Wait::Seconds(r->reload);
      default:
        a->isAttacking = false;
        return Wait::Done();
    }
  });
}

class TankAttack : public IAttack {
 public:
  static constexpr float kWalkInDistance = 25;  // farther, each order walks it closer
  static constexpr int kMinStep = 8;            // the walk-in step is a whole number of units
  static constexpr int kMaxStep = 14;
  static constexpr float kFlightPerUnit = 0.04f;  // seconds of shell flight per unit of distance
  static constexpr float kWindUp = 0.5f;
  static constexpr float kTurnTime = 0.5f;
  static constexpr float kSettle = 0.5f;
  static constexpr float kReload = 1.0f;
  static constexpr float kTipDegrees = 45;
  static constexpr float kArcHeight = 1;
  static constexpr float kShellLife = 2;  // after it lands
  static constexpr float kTurretThrow = 5;
  static constexpr float kTurretLift = 4;
  static constexpr float kTurretSpin = 3;

  TemplateRef arrowTemplate;       // the shell
  Ref<GameObject> tankCanon;       // the turret; its body stays kinematic while the tank lives
  Ref<GameObject> canonPoint;      // the muzzle
  TemplateRef explosion;           // the blast effect, copied to each target
  Ref<ParticleSystem> shootCanon;  // the muzzle flash
  Ref<GameObject> deathExplosion;  // shown when the tank dies
  float damageRadius = 2;
  int maxDamage = 10;
  Event<> onDeathEvent;
  Ref<NavmeshMovement> navmeshMovement;
  bool isAttacking = false;
  Ref<ALife> life;

  void Start() override;
  void OnDisable() override;
  void DoAttack(Vector3 position) override;
  void DisableAttack() override;

  Blast BlastOf() const { return {attackMask, damageRadius, maxDamage}; }

 private:
  void Shoot(Vector3 position);
  void Aim(Vector3 position);
  void Fire(Vector3 position);
  void OnHealthChange();
  bool subscribed_ = false;
  std::vector<Collider*> hits_;  // Blast::Hit's list
};

}  // namespace bf
