/*
 * Keeps the town hall's health in step with its stored level and plays out its fall and revival,
 * on top of fall steps that other buildings can share. Health is worked out afresh on start, on
 * level-up and on revive. Every health change passes through one handler, which starts the fall at
 * zero and holds the upgrade zone back for a while. A sinking hall reports its loss only once the
 * sink is over, and a revive is accepted only after that report.
 */
#include "economy/PlayerTownHall.h"

#include <vector>

#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "economy/BaseController.h"
#include "economy/BaseUpgradePopup.h"
#include "platform/base/random.h"
#include "platform/scene/camera.h"
#include "platform/scene/particles.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"
#include "platform/scene/transform_tweens.h"

namespace bf {

BF_REGISTER_COMPONENT(PlayerTownHall) {
  r.Base<ALife>();
  r.Field("brokenParts", &PlayerTownHall::brokenParts);
  r.Field("healthBar", &PlayerTownHall::healthBar);
  r.Field("fallParticle", &PlayerTownHall::fallParticle);
  r.Field("baseController", &PlayerTownHall::baseController);
  r.Field("hasFallen", &PlayerTownHall::hasFallen);
  r.Callable("OnLevelUp", [](PlayerTownHall& h) {
    h.OnLevelUp();
    return h.Health();
  });
}

// ---------------------------------------------------------------- shared fall steps

void BuildingFall::MoveBoxCentres(GameObject* go, const Vector3& centre) {
  std::vector<BoxCollider*> boxes;
  go->GetComponents(boxes);
  for (BoxCollider* box : boxes) {
    Vector3 c = box->center;
    // A box at (0, 1, 3) moved with kAwayCentre ends at (0, 1000, 3), and moving it back with zero
    // gives (0, 0, 3).
    c.y = centre.y;
    box->SetCenter(c);
  }
}

void BuildingFall::Break(Transform* brokenParts) {
  std::vector<Rigidbody*> bodies;
  brokenParts->gameObject()->GetComponentsInChildren(bodies);
  for (Rigidbody* body : bodies) {
    // A kinematic body ignores torque, so it has to be released before the spin is applied.
    body->SetKinematic(false);
    body->AddTorque(GlobalRandom().InsideUnitSphere() * kBreakTorque, ForceMode::Impulse);
  }
}

// kSinkHeight is where the model ends, not how far it travels: from height 0 it drops 8 units in 4
// seconds. The setters rewrite only y, so the model's place across the ground is kept.
Tween BuildingFall::Sink(Transform* model, bool localHeight, std::function<void()> sunk) {
  Tween sink = localHeight ? Tweens().To([model] { return model->localPosition().y; },
                                         [model](float y) {
                                           Vector3 p = model->localPosition();
                                           p.y = y;
                                           model->SetLocalPosition(p);
                                         },
                                         kSinkHeight, kSinkTime)
                           : Tweens().To([model] { return model->position().y; },
                                         [model](float y) {
                                           Vector3 p = model->position();
                                           p.y = y;
                                           model->SetPosition(p);
                                         },
                                         kSinkHeight, kSinkTime);
  // The model is held by Ref because it may be gone by the end of the tween; sunk still runs then,
  // so the caller's follow-up does not depend on the model.
  return sink.SetTarget(model->gameObject()).OnComplete([m = Ref<GameObject>(model->gameObject()), sunk] {
    if (GameObject* go = m.get()) go->SetActive(false);
    if (sunk) sunk();
  });
}

// Lasts kSinkTime, so a shake started together with a sink ends with it.
Tween BuildingFall::Shake(Transform* t) {
  return DOShakePosition(t, kSinkTime, Vector3(kShakeStrength, kShakeStrength, kShakeStrength), kShakeVibrato,
                         kShakeRandomness);
}

void BuildingFall::PlayParticle(Component* host, ParticleSystem* particle) {
  if (!particle) return;
  particle->Play();
  Helper::Wait(host, kParticleTime, [p = Ref<ParticleSystem>(particle)] {
    if (p) p->Stop();
  });
}

GameObject* BuildingFall::FinishedModel(const BaseController* slot) {
  // Index 3 needs at least four steps; a shorter list gives null, which Fall answers with a plain
  // wait instead of a sink.
  if (!slot || slot->steps.size() < 4) return nullptr;
  return slot->steps[3].get();
}

GameObject* BuildingFall::UpgradeZone(const BaseController* slot) {
  if (!slot || !slot->baseUpgradePopup) return nullptr;
  return slot->baseUpgradePopup->gameObject();
}

// ---------------------------------------------------------------- town hall

int PlayerTownHall::TownHallHealth() {
  // The level is read on each call, so callers need no cached value to refresh. At level 2 this is
  // 100 + 50 * 2 = 200.
  return DataManager::TownHallInitHealth +
         DataManager::TownHallUpgradeHealth * PPController::GetItem(PPKeys::PlayerTownHallLevel);
}

void PlayerTownHall::Awake() {
  ALife::Awake();
  baseController = gameObject()->GetComponentInParent<BaseController>();
}

void PlayerTownHall::Start() {
  // Covers a hall that is already built when the scene starts; one built later gets its bar from
  // EnableHealthBar.
  if (baseController && baseController->baseComplete && healthBar) healthBar->SetActive(true);
  SetHealth(TownHallHealth());
}

void PlayerTownHall::OnEnable() {
  EventsController::OnBaseCreateEvent.Subscribe(this, &PlayerTownHall::EnableHealthBar);
  EventsController::OnTownHallLevelUpEvent.Subscribe(this, &PlayerTownHall::OnLevelUp);
  EventsController::OnPlayerReviveEvent.Subscribe(this, &PlayerTownHall::OnPlayerRevive);
}

void PlayerTownHall::OnDisable() {
  EventsController::OnBaseCreateEvent.Unsubscribe(this, &PlayerTownHall::EnableHealthBar);
  EventsController::OnTownHallLevelUpEvent.Unsubscribe(this, &PlayerTownHall::OnLevelUp);
  EventsController::OnPlayerReviveEvent.Unsubscribe(this, &PlayerTownHall::OnPlayerRevive);
}

void PlayerTownHall::EnableHealthBar(int index) {
  if (index != 0) return;  // the town-hall slot comes first in the slot list
  Helper::Wait(this, kHealthBarDelay, [this] {
    if (healthBar) healthBar->SetActive(true);
  });
}

void PlayerTownHall::OnLevelUp() { SetHealth(TownHallHealth()); }

void PlayerTownHall::OnHealthChange() {
  // Hits that land after health has reached zero find falling_ set and do not start a second fall.
  if (Health() <= 0 && !falling_) Fall();
  // The upgrade zone stays away while the hall is under attack and returns after the last hit.
  if (GameObject* zone = BuildingFall::UpgradeZone(baseController.get())) zone->SetActive(false);
  // Dropping the pending wait makes the delay count from the latest change: with changes at 0 s
  // and 3 s the zone returns at 7 s, not at 4 s.
  if (callback && world()) world()->StopRoutine(callback);
  callback = Helper::Wait(this, kUpgradeZoneDelay, [this] {
    callback = {};
    if (GameObject* zone = BuildingFall::UpgradeZone(baseController.get())) zone->SetActive(true);
  });
}

void PlayerTownHall::Fall() {
  falling_ = true;
  BuildingFall::MoveBoxCentres(gameObject(), BuildingFall::kAwayCentre);
  if (brokenParts) {
    BuildingFall::Break(brokenParts->transform());
    return;
  }
  world()->feedback().Haptic(HapticStrength::Heavy);
  BuildingFall::PlayParticle(this, fallParticle.get());
  world()->feedback().PlaySound(Sound::PlayerTowerFall);
  EventsController::RaiseSendMsgEvent("Player TownHall Destroyed!", -1);

  if (Camera* camera = Camera::main()) BuildingFall::Shake(camera->transform());
  // hasFallen is set before the event goes out, so a listener that revives the player at once is
  // not turned away by OnPlayerRevive.
  auto fallen = [this] {
    hasFallen = true;
    EventsController::RaisePlayerTowerFallEvent();
  };
  if (GameObject* model = BuildingFall::FinishedModel(baseController.get())) {
    BuildingFall::Sink(model->transform(), true, fallen);
    // The first child is shaken rather than the model, whose own position the sink is writing at
    // the same time.
    if (model->transform()->childCount() > 0) BuildingFall::Shake(model->transform()->GetChild(0));
  } else {
    Helper::Wait(this, BuildingFall::kSinkTime, fallen);  // nothing to sink: the level is lost all the same
  }
}

void PlayerTownHall::OnPlayerRevive() {
  if (!hasFallen) return;
  // Undoes the two things Sink leaves behind, the lowered local position and the hidden model.
  if (GameObject* model = BuildingFall::FinishedModel(baseController.get())) {
    model->transform()->SetLocalPosition(Vector3::zero());
    model->SetActive(true);
  }
  SetHealth(TownHallHealth());
  BuildingFall::MoveBoxCentres(gameObject(), Vector3::zero());
  // Cleared last, when health is already restored, so no health change made during the revive can
  // start another fall.
  falling_ = false;
}

}  // namespace bf
