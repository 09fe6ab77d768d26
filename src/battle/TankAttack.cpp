/*
 * Turns an attack order into one timed shell shot, and a tank's death into a thrown turret.
 * DoAttack tries to start a round, which turns the turret in Aim and launches in Fire; the jump
 * tween's completion then lands the shell through Blast::Land and Blast::Hit. The target point is
 * fixed when the round starts, so neither the aim nor the blast follows a moving target. Health
 * changes arrive by event, and the one that finds no health left runs the death sequence.
 */
#include "battle/TankAttack.h"

#include <algorithm>

#include "battle/NPCController.h"
#include "battle/NavmeshMovement.h"
#include "battle/Ragdoll.h"
#include "core/ALife.h"
#include "core/Sound.h"
#include "platform/base/random.h"
#include "platform/scene/particles.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/pool.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(TankAttack) {
  r.Base<IAttack>();
  r.Field("arrowTemplate", &TankAttack::arrowTemplate);
  r.Field("tankCanon", &TankAttack::tankCanon);
  r.Field("canonPoint", &TankAttack::canonPoint);
  r.Field("explosion", &TankAttack::explosion);
  r.Field("shootCanon", &TankAttack::shootCanon);
  r.Field("deathExplosion", &TankAttack::deathExplosion);
  r.Field("damageRadius", &TankAttack::damageRadius);
  r.Field("maxDamage", &TankAttack::maxDamage);
  r.Field("navmeshMovement", &TankAttack::navmeshMovement);
  r.Field("isAttacking", &TankAttack::isAttacking);
  r.Field("life", &TankAttack::life);
}

// maxDamage has no say for soldiers, who take a flat 10. For the rest it counts from 3 up: a
// maxDamage of 1 deals 3, one of 10 deals 10.
int Blast::DamageTo(const Collider* c) const {
  if (c->GetComponent<NPCController>()) return kSoldierDamage;
  return std::max(kMinOtherDamage, maxDamage);
}

int Blast::Hit(Vector3 p, Vector3 from, std::vector<Collider*>& found) const {
  Physics::OverlapSphere(p, damageRadius, static_cast<uint32_t>(attackMask), found);
  // The cap applies to colliders found, not to lives hurt: with eight in the radius the first five
  // are handled, and one without an ALife still uses a place and counts in the result.
  const int hits = std::min(static_cast<int>(found.size()), kMaxHits);
  for (int i = 0; i < hits; ++i) {
    Collider* c = found[static_cast<size_t>(i)];
    ALife* life = c->GetComponent<ALife>();
    if (!life) continue;
    life->TakeDamage(static_cast<float>(DamageTo(c)));
    // Health is read after the damage, so the blow that kills is also the one that throws the
    // body.
    if (life->Health() > 0) continue;
    if (Ragdoll* body = c->GetComponent<Ragdoll>()) body->ApplyForce((c->transform()->position() - from).Normalized());
  }
  return hits;
}

ParticleSystem* Blast::EffectAt(World& w, const GameObject* effectTemplate, Vector3 p) {
  if (!effectTemplate) return nullptr;
  // Pooled: a copy comes back hidden, and hidden particles stop, so a reused one waits unplayed.
  return w.pool().Spawn(*effectTemplate, p, Quaternion::identity())->GetComponentInChildren<ParticleSystem>(true);
}

Vector3 Blast::Land(World& w, ParticleSystem* effect, const GameObject* projectile, const Component* attacker,
                    Vector3 p) {
  if (effect) {
    effect->Play();
    // The particle system may sit on a child of the pooled copy, so the root object is what goes
    // back.
    w.pool().Return(effect->transform()->root()->gameObject(), kEffectLife);
  }
  // The projectile may be gone by now; the landing point then stands in for it.
  const Vector3 from = projectile ? projectile->transform()->position() : p;
  w.feedback().PlaySoundAt(Sound::CanonHit, attacker ? attacker->transform()->position() : from);
  return from;
}

void IgnoreOwnBody(const GameObject& soldier, const Collider* part) {
  // Takes the colliders on the soldier's own object. Triggers are left out, since they block
  // nothing.
  std::vector<Collider*> own;
  soldier.GetComponents(own);
  for (const Collider* c : own)
    if (c != part && !c->isTrigger) Physics::IgnoreCollision(c, part);
}

void TankAttack::Start() {
  IAttack::Start();
  life = GetComponent<ALife>();
  if (ALife* l = life.get()) {
    l->OnHealthChangeEvent.Subscribe(this, &TankAttack::OnHealthChange);
    // Remembers the subscription, so that OnDisable does not undo it again after the death handler
    // has.
    subscribed_ = true;
  }
  navmeshMovement = GetComponent<NavmeshMovement>();
}

void TankAttack::OnDisable() {
  if (ALife* l = life.get(); l && subscribed_) l->OnHealthChangeEvent.Unsubscribe(this, &TankAttack::OnHealthChange);
  subscribed_ = false;
}

void TankAttack::DoAttack(Vector3 position) {
  Shoot(position);
  // The walk is ordered even when the shot is dropped, so a far target keeps drawing it in. The
  // step is drawn only for a far target: during the tick's pass the draw comes from its generator.
  const Vector3 from = transform()->position();
  if (Vector3::Distance(from, position) > kWalkInDistance) {
    const int step = GlobalRandom().Range(kMinStep, kMaxStep + 1);
    Advance(navmeshMovement.get(), from, position, kWalkInDistance, static_cast<float>(step));
  }
}

// Clears the animation flag and leaves a running round alone: its shot still goes off and
// isAttacking holds until the reload ends.
void TankAttack::DisableAttack() { SetBool("BowAttack", false); }

void TankAttack::Shoot(Vector3 position) {
  // With these values a round takes 0.5 s wind-up, 0.5 s settle and 1 s reload, about 2 s plus the
  // frames after aim and release.
  static constexpr HeavyRound<TankAttack> kRound{kWindUp, &TankAttack::Aim, kSettle, &TankAttack::Fire, kReload};
  StartHeavyRound(this, position, kRound);
}

void TankAttack::Aim(Vector3 position) {
  GameObject* turret = tankCanon.get();
  const Vector3 d = position - transform()->position();
  // A target at the tank's own position gives no direction to look along, so the turret stays as
  // it is.
  if (!turret || d.SqrMagnitude() <= 1e-8f) return;
  Transform* t = turret->transform();
  // The turn lasts as long as the settle that follows, so the turret has about come round when
  // Fire reads its forward direction. Tying the tween to the turret lets the death handler kill
  // it.
  Tweens()
      .To([t] { return t->rotation(); }, [t](Quaternion q) { t->SetRotation(q); },
          Quaternion::LookRotation(d.Normalized(), Vector3::up()), kTurnTime)
      .SetTarget(turret);
}

void TankAttack::Fire(Vector3 position) {
  // A wreck does not shoot: a tank killed during the wind-up lets its order go.
  if (ALife* l = life.get(); l && l->Health() <= 0) return;
  const GameObject* shellTemplate = arrowTemplate.get();
  GameObject* turret = tankCanon.get();
  if (!shellTemplate || !turret) return;
  Transform* t = turret->transform();
  const GameObject* muzzle = canonPoint.get();
  const Vector3 start = muzzle ? muzzle->transform()->position() : t->position();
  // Pooled: a shell is only a model, placed afresh by each spawn and the rotation below.
  GameObject* shell = world()->pool().Spawn(*shellTemplate, start, t->rotation());
  shell->transform()->SetRotation(Quaternion::LookRotation(t->forward()));
  shell->SetActive(true);
  // Made at launch and left unplayed at the target until the shell lands.
  ParticleSystem* blastEffect = Blast::EffectAt(*world(), explosion.get(), position);

  // Measured from the tank, not the muzzle: a target 25 units away gives a flight of 1 s. The
  // tipping and the jump share this time, so both end together.
  const float flight = Vector3::Distance(transform()->position(), position) * kFlightPerUnit;
  Transform* s = shell->transform();
  DOLocalRotateBy(s, {kTipDegrees, 0, 0}, flight).SetEase(Ease::Linear);
  if (ParticleSystem* flash = shootCanon.get()) flash->Play();
  const float a = GlobalRandom().Range(0.0f, 1.0f);
  const float b = GlobalRandom().Range(0.0f, 1.0f);
  // Copied by value into the landing, so the damage stands even if the tank is gone before the
  // shell comes down.
  const Blast blast = BlastOf();
  World* w = world();
  Ref<TankAttack> self = this;
  Ref<GameObject> shellRef = shell;
  Ref<ParticleSystem> effectRef = blastEffect;
  // The shell comes down up to one unit off along x and z, but the damage is centred on the
  // ordered position. The offset still shows in the direction bodies are thrown, which starts from
  // the shell.
  DOJump(s, position + Vector3(a, 0, b), kArcHeight, 1, flight)
      .SetEase(Ease::Linear)
      .OnComplete([w, self, shellRef, effectRef, blast, position] {
        const Vector3 from = Blast::Land(*w, effectRef.get(), shellRef.get(), self.get(), position);
        if (GameObject* shellObject = shellRef.get()) w->pool().Return(shellObject, kShellLife);
        std::vector<Collider*> spare;  // for a tank gone meanwhile; empty, it costs nothing
        TankAttack* t = self.get();
        blast.Hit(position, from, t ? t->hits_ : spare);
      });
}

void TankAttack::OnHealthChange() {
  ALife* l = life.get();
  if (!l || l->Health() > 0) return;
  // Unsubscribing first keeps later damage to the wreck from running the death sequence again.
  l->OnHealthChangeEvent.Unsubscribe(this, &TankAttack::OnHealthChange);
  subscribed_ = false;
  if (GameObject* boom = deathExplosion.get()) boom->SetActive(true);
  if (GameObject* turret = tankCanon.get())
    if (Rigidbody* body = turret->GetComponent<Rigidbody>()) {
      world()->tweens().KillTarget(turret);  // an aiming turn would hold it in place
      // Its box only rode along while the tank lived; thrown off, it falls and lands as a solid.
      if (Collider* box = turret->GetComponent<Collider>()) {
        box->SetTrigger(false);
        IgnoreOwnBody(*gameObject(), box);
      }
      // Must come before the impulse, which a kinematic body would not answer.
      body->SetKinematic(false);
      const Vector3 r = GlobalRandom().InsideUnitSphere();
      const Vector3 spin = GlobalRandom().InsideUnitSphere();
      // The random part is at most 5 long and the lift adds 4, so the vertical impulse lies
      // between -1 and 9: mostly upwards, to a random side.
      body->AddForce(r * kTurretThrow + Vector3::up() * kTurretLift, ForceMode::Impulse);
      body->SetAngularVelocity(spin * kTurretSpin);
    }
  onDeathEvent.Raise();
}

}  // namespace bf
