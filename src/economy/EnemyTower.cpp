/*
 * Runs the fall and the rebuilding of an enemy building on top of the health kept by ALife. When
 * health runs out, OnHealthChange drops the soldier on top and calls Fall, which either breaks the
 * building into pieces or sinks its finished model. The presence of brokenParts chooses between
 * the two, and also decides what the player's return home does: a sinking building is restored by
 * ResetInfo, a breakable one is hit with heavy damage. The standing_ flag ties these together, so
 * one life of the building gives one fall.
 */
#include "economy/EnemyTower.h"

#include "battle/NPCController.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Sound.h"
#include "economy/BaseController.h"
#include "economy/PlayerTownHall.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/particles.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(EnemyTower) {
  r.Base<ALife>();
  r.Field("isMainTownHall", &EnemyTower::isMainTownHall);
  r.Field("brokenParts", &EnemyTower::brokenParts);
  r.Field("nPCController", &EnemyTower::nPCController);
  r.Field("fallParticle", &EnemyTower::fallParticle);
  r.Field("navMeshObstacle", &EnemyTower::navMeshObstacle);
  r.Callable("ResetInfo", [](EnemyTower& t) {
    // Returns the health after the reset, so a caller sees the value the building stands up with.
    t.ResetInfo();
    return t.Health();
  });
}

void EnemyTower::Awake() {
  ALife::Awake();
  navMeshObstacle = GetComponent<NavMeshObstacle>();
  slot_ = GetComponent<BaseController>();
}

void EnemyTower::Start() {
  // A breakable building is not reset here and so keeps the health it was given elsewhere.
  if (!brokenParts) ResetInfo();
}

void EnemyTower::OnEnable() {
  EventsController::OnReachHomeEvent.Subscribe(this, &EnemyTower::OnHomeReach);
  EventsController::OnPlayerTowerFallEvent.Subscribe(this, &EnemyTower::OnPlayerDead);
  EventsController::OnPlayerReviveEvent.Subscribe(this, &EnemyTower::OnPlayerRevive);
}

void EnemyTower::OnDisable() {
  EventsController::OnReachHomeEvent.Unsubscribe(this, &EnemyTower::OnHomeReach);
  EventsController::OnPlayerTowerFallEvent.Unsubscribe(this, &EnemyTower::OnPlayerDead);
  EventsController::OnPlayerReviveEvent.Unsubscribe(this, &EnemyTower::OnPlayerRevive);
}

void EnemyTower::ResetInfo() {
  // A building that fell just before the player got home is still sinking: stop it where it is.
  StopFallTweens();
  if (navMeshObstacle) navMeshObstacle->SetEnabled(true);
  // The sink moves the model down, so its local position has to go back to zero before it is shown
  // again.
  if (GameObject* model = BuildingFall::FinishedModel(slot_.get())) {
    model->transform()->SetLocalPosition(Vector3::zero());
    model->SetActive(true);
  }
  // Without a DataManager the building falls back on its own maxHealth.
  SetHealth(DataManager::Instance ? DataManager::Instance->EnemyTowerHealth() : maxHealth);
  BuildingFall::MoveBoxCentres(gameObject(), Vector3::zero());
  // Arms the building again: until this is set, OnHealthChange ignores health at zero.
  standing_ = true;
}

// A breakable building still standing takes 1000 damage here; one already in pieces is left alone
// by the standing_ test.
void EnemyTower::OnHomeReach() {
  if (!brokenParts)
    ResetInfo();
  else
    TakeDamage(kHomeBreakDamage);
}

// ResetInfo does not touch isActive, so restoring the building does not end this pause; the revive
// event does.
void EnemyTower::OnPlayerDead() { isActive = false; }
void EnemyTower::OnPlayerRevive() { isActive = true; }

void EnemyTower::OnHealthChange() {
  // Damage on a building already down changes nothing: the soldier fell with it and the pieces
  // lie where they came to rest.
  if (Health() > 0 || !standing_) return;
  // Cleared before the soldier and the fall are dealt with, so that further damage arriving
  // meanwhile cannot start a second fall.
  standing_ = false;
  if (NPCController* soldier = nPCController.get()) {
    // The body is released to physics first, so the soldier can drop as the building goes.
    if (auto* body = soldier->GetComponent<Rigidbody>()) body->SetKinematic(false);
    if (ALife* life = soldier->life.get()) life->TakeDamage(kSoldierDropDamage);
  }
  Fall();
}

void EnemyTower::Fall() {
  BuildingFall::MoveBoxCentres(gameObject(), BuildingFall::kAwayCentre);
  // Breaking ends the method here, without the haptic, the particle or the sink that follow for
  // other buildings.
  if (brokenParts) {
    BuildingFall::Break(brokenParts->transform());
    return;
  }
  world()->feedback().Haptic(HapticStrength::Medium);
  BuildingFall::PlayParticle(this, fallParticle.get());
  if (isMainTownHall) {
    world()->feedback().PlaySound(Sound::EnemyTowerFall);
    EventsController::RaiseSendMsgEvent("Enemy TownHall Destroyed!", 1);
    EventsController::RaiseEnemyTownHallFallEvent();
  }
  // The obstacle is switched off through this callback, which is handed to the sink, or called
  // directly when there is no model to move.
  auto sunk = [this] {
    if (navMeshObstacle) navMeshObstacle->SetEnabled(false);
  };
  GameObject* model = BuildingFall::FinishedModel(slot_.get());
  if (!model) {
    sunk();  // nothing to sink
    return;
  }
  sink_ = BuildingFall::Sink(model->transform(), false, sunk);
  if (model->transform()->childCount() > 0) {
    Transform* shaken = model->transform()->GetChild(0);
    // The resting position is noted before the shake moves the child, because StopFallTweens needs
    // it to undo a shake cut short.
    shakeHome_ = shaken->localPosition();
    shake_ = BuildingFall::Shake(shaken);
  }
}

// Killing the sink leaves the model part way down, and ResetInfo puts it back. The shaken child is
// a separate transform, so its position is restored here.
void EnemyTower::StopFallTweens() {
  if (sink_.IsActive()) sink_.Kill();
  if (shake_.IsActive()) {
    shake_.Kill();
    if (GameObject* model = BuildingFall::FinishedModel(slot_.get()))
      if (model->transform()->childCount() > 0) model->transform()->GetChild(0)->SetLocalPosition(shakeHome_);
  }
}

}  // namespace bf
