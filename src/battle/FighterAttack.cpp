/*
 * Flies a jet's model above its walking root, drops bombs on ordered positions and turns the model
 * into a falling wreck when health runs out. Start launches the height tweens and subscribes to
 * health changes. An order goes from DoAttack through the heavy round's wind-up to Drop, whose
 * flight tween delivers the blast when it completes. That tween may finish after the jet is gone,
 * so it holds references it checks and a copy of the blast's values. The subscribed_ flag is
 * shared by Start, OnDisable and OnHealthChange to keep the unsubscribing to one time.
 */
#include "battle/FighterAttack.h"

#include "battle/NavmeshMovement.h"
#include "core/ALife.h"
#include "core/Layer.h"
#include "platform/base/random.h"
#include "platform/scene/particles.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(FighterAttack) {
  r.Base<IAttack>();
  r.Field("jetModel", &FighterAttack::jetModel);
  r.Field("ps1", &FighterAttack::ps1);
  r.Field("ps2", &FighterAttack::ps2);
  r.Field("bombTemplate", &FighterAttack::bombTemplate);
  r.Field("launchPoint1", &FighterAttack::launchPoint1);
  r.Field("launchPoint2", &FighterAttack::launchPoint2);
  r.Field("damageRadius", &FighterAttack::damageRadius);
  r.Field("explosion", &FighterAttack::explosion);
  r.Field("isAttacking", &FighterAttack::isAttacking);
  r.Field("maxDamage", &FighterAttack::maxDamage);
  r.Field("navmeshMovement", &FighterAttack::navmeshMovement);
  r.Field("life", &FighterAttack::life);
  r.Field("count", &FighterAttack::count);
}

void FighterAttack::Start() {
  IAttack::Start();
  life = GetComponent<ALife>();
  if (ALife* l = life.get()) {
    l->OnHealthChangeEvent.Subscribe(this, &FighterAttack::OnHealthChange);
    subscribed_ = true;
  }
  navmeshMovement = GetComponent<NavmeshMovement>();
  // The effects run at half speed until the take-off tween completes and restores them to 1.
  SetEffectSpeed(kSlowEffects);
  GameObject* model = jetModel.get();
  if (!model) return;
  Transform* t = model->transform();
  auto height = [t] { return t->localPosition().y; };
  // Writes only y, so the model keeps its x and z offset from the root.
  auto setHeight = [t](float y) {
    Vector3 p = t->localPosition();
    p.y = y;
    t->SetLocalPosition(p);
  };
  Ref<FighterAttack> self = this;
  // Climbs to 6 units between seconds 2 and 6. The hover starts at second 8, so the two tweens do
  // not drive the height at the same time.
  Tweens()
      .To(height, setHeight, kFlightHeight, kTakeOffTime)
      .SetDelay(kTakeOffDelay)
      .SetEase(Ease::InQuad)
      .SetTarget(model)
      .OnComplete([self] {
        if (FighterAttack* f = self.get()) f->SetEffectSpeed(1);
      });
  // Loops without end between flight height and 5.5, two seconds each way. Its target is the
  // model, which is how OnHealthChange can stop it.
  Tweens()
      .To(height, setHeight, kHoverHeight, kHoverTime)
      .SetDelay(kHoverDelay)
      .SetLoops(-1, LoopType::Yoyo)
      .SetEase(Ease::InOutSine)
      .SetTarget(model);
}

// After a death the handler is already removed and the flag is down, so nothing is unsubscribed a
// second time.
void FighterAttack::OnDisable() {
  if (ALife* l = life.get(); l && subscribed_) l->OnHealthChangeEvent.Unsubscribe(this, &FighterAttack::OnHealthChange);
  subscribed_ = false;
}

void FighterAttack::SetEffectSpeed(float speed) {
  if (ParticleSystem* p = ps1.get()) p->simulationSpeed = speed;
  if (ParticleSystem* p = ps2.get()) p->simulationSpeed = speed;
}

// Distance is measured from the root on the ground, not from the raised model, so flight height
// does not count against the walk-in range.
void FighterAttack::DoAttack(Vector3 position) {
  Bomb(position);
  Advance(navmeshMovement.get(), transform()->position(), position, kWalkInDistance, kStep);
}

void FighterAttack::Bomb(Vector3 position) {
  static constexpr HeavyRound<FighterAttack> kRound{kWindUp, nullptr, 0, &FighterAttack::Drop, kReload};
  StartHeavyRound(this, position, kRound);
}

void FighterAttack::Drop(Vector3 position) {
  // A wreck drops nothing: a jet shot down during the wind-up lets its order go.
  if (ALife* l = life.get(); l && l->Health() <= 0) return;
  // Even counts use the first rack and odd counts the second. The count goes up before the
  // template is checked, so the racks alternate even if no bomb can be made.
  GameObject* rack = (count % 2 == 0 ? launchPoint1 : launchPoint2).get();
  ++count;
  const GameObject* bombPrefab = bombTemplate.get();
  if (!bombPrefab) return;
  const Vector3 start = rack ? rack->transform()->position() : transform()->position();
  GameObject* bomb = world()->Instantiate(*bombPrefab, start, transform()->rotation());
  bomb->SetActive(true);
  ParticleSystem* blastEffect = Blast::EffectAt(*world(), explosion.get(), position);

  // The time grows with distance, 0.04 seconds a unit: a target 50 units away is hit after 2
  // seconds. It is measured from the root, though the bomb starts at the rack.
  const float flight = Vector3::Distance(transform()->position(), position) * kFlightPerUnit;
  Transform* b = bomb->transform();
  const Vector3 fall = position - b->position();
  // A bomb almost on its target has no direction to face, so it keeps the jet's rotation.
  if (fall.SqrMagnitude() > 1e-8f) b->SetRotation(Quaternion::LookRotation(fall.Normalized()));
  // Scatters the point the bomb flies to by up to one unit on x and z. The blast itself still uses
  // the exact ordered position.
  const float x = GlobalRandom().Range(0.0f, 1.0f);
  const float z = GlobalRandom().Range(0.0f, 1.0f);
  // Taken by value at the drop, so the bomb keeps its mask, radius and damage whatever becomes of
  // the jet.
  const Blast blast = BlastOf();
  World* w = world();
  Ref<FighterAttack> self = this;
  Ref<GameObject> bombRef = bomb;
  Ref<ParticleSystem> effectRef = blastEffect;
  DOMove(b, position + Vector3(x, 0, z), flight)
      .SetEase(Ease::Linear)
      .OnComplete([w, self, bombRef, effectRef, blast, position] {
        // Land is given the bomb, so it must run before the bomb is destroyed below; the point it
        // returns goes on to Hit.
        const Vector3 from = Blast::Land(*w, effectRef.get(), bombRef.get(), self.get(), position);
        if (GameObject* bombObject = bombRef.get()) {
          // The trail stays behind to fade; the bomb itself is spent.
          Transform* bt = bombObject->transform();
          if (bt->childCount() > 1) {
            Transform* trail = bt->GetChild(1);
            // Detached first, because destroying the bomb would take its children with it.
            trail->SetParent(nullptr);
            if (ParticleSystem* p = trail->gameObject()->GetComponentInChildren<ParticleSystem>(true)) p->Stop();
            w->Destroy(trail->gameObject(), kTrailLife);
          }
          w->Destroy(bombObject);
        }
        std::vector<Collider*> spare;  // for a jet gone meanwhile; empty, it costs nothing
        FighterAttack* f = self.get();
        blast.Hit(position, from, f ? f->hits_ : spare);
      });
}

// Runs on each health change and acts once health is zero or less. Unsubscribing before the death
// event is raised keeps a further change from running the death twice.
void FighterAttack::OnHealthChange() {
  ALife* l = life.get();
  if (!l || l->Health() > 0) return;
  l->OnHealthChangeEvent.Unsubscribe(this, &FighterAttack::OnHealthChange);
  subscribed_ = false;
  onDeathEvent.Raise();
  GameObject* model = jetModel.get();
  if (!model) return;
  // Freed from the root, the wreck falls by itself and is not carried along or destroyed with the
  // jet.
  model->transform()->SetParent(nullptr);
  // A body needs a shape to fall by; on the ignore-raycast layer no query takes the wreck for a jet.
  model->SetLayer(Layer::IgnoreRaycast);
  Collider* shape = model->GetComponent<Collider>();
  if (!shape) {
    auto* box = model->AddComponent<BoxCollider>();
    box->SetSize(kWreckSize);
    shape = box;
  }
  IgnoreOwnBody(*gameObject(), shape);
  Rigidbody* body = model->GetComponent<Rigidbody>();
  if (!body) body = model->AddComponent<Rigidbody>();
  // A kinematic body ignores gravity and spin, so this comes before the angular velocity.
  body->SetKinematic(false);
  body->SetAngularVelocity(GlobalRandom().InsideUnitSphere() * kWreckSpin);
  // The endless hover would otherwise keep writing the model's height against the falling body.
  world()->tweens().KillTarget(model);  // take-off and hover
  world()->Destroy(model, kWreckLife);
}

}  // namespace bf
