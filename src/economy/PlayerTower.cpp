/*
 * Keeps the health of a player's tower in step with its building slot. ResetInfo is the centre:
 * Start, the town hall's level-up, the slot's message and the tower's own fall all lead there. It
 * first shuts the tower down, then brings it up at full health only if the slot is complete. When
 * health runs out, OnHealthChange resets the slot and goes through ResetInfo again, which leaves
 * the tower off until the slot is finished.
 */
#include "economy/PlayerTower.h"

#include <cmath>

#include "core/EventsController.h"
#include "core/PPController.h"
#include "economy/BaseController.h"
#include "economy/PlayerTownHall.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/particles.h"
#include "platform/scene/registry.h"
#include "ui/UIHealth.h"

namespace bf {

BF_REGISTER_COMPONENT(PlayerTower) {
  r.Base<ALife>();
  r.Field("fallParticle", &PlayerTower::fallParticle);
  r.Field("navMeshObstacle", &PlayerTower::navMeshObstacle);
  r.Field("baseController", &PlayerTower::baseController);
  r.Field("uIHealth", &PlayerTower::uIHealth);
  r.Message("ResetInfo", &PlayerTower::ResetInfo);  // a finished slot brings its tower alive
  r.Callable("ResetInfo", [](PlayerTower& t) {
    t.ResetInfo();
    return t.Health();
  });
}

// At level 3 the steps give 250, then 100, then 10, so the tower has 100 health. Rounding up
// before the multiplication makes the result a multiple of ten.
int PlayerTower::TowerHealth() {
  // Kept in floats step by step, as the balance was tuned with them.
  float v = static_cast<float>(100 + 50 * PPController::GetItem(PPKeys::PlayerTownHallLevel));
  v = v * 0.4f;
  v = v * 0.1f;
  return static_cast<int>(std::ceil(v)) * 10;
}

void PlayerTower::Awake() {
  ALife::Awake();
  navMeshObstacle = GetComponent<NavMeshObstacle>();
  baseController = GetComponent<BaseController>();
  // A health bar assigned in the scene takes precedence over the search.
  if (!uIHealth) uIHealth = gameObject()->GetComponentInChildren<UIHealth>(true);
}

void PlayerTower::Start() { ResetInfo(); }

// A level-up of the town hall also refills a standing tower, since ResetInfo sets the full health
// for the new level.
void PlayerTower::OnEnable() { EventsController::OnTownHallLevelUpEvent.Subscribe(this, &PlayerTower::ResetInfo); }

void PlayerTower::OnDisable() { EventsController::OnTownHallLevelUpEvent.Unsubscribe(this, &PlayerTower::ResetInfo); }

void PlayerTower::ResetInfo() {
  BuildingFall::MoveBoxCentres(gameObject(), Vector3::zero());
  // Off, it hears no level-up and, inactive, takes no damage.
  SetEnabled(false);
  SetHealth(0);
  isActive = false;
  BaseController* slot = baseController.get();
  if (slot) slot->SetLayer();
  // An unfinished slot stops here, with the tower disabled, inactive and at zero health.
  if (!slot || !slot->baseComplete) return;

  if (UIHealth* bar = uIHealth.get()) bar->gameObject()->SetActive(true);
  if (navMeshObstacle) navMeshObstacle->SetEnabled(true);
  if (GameObject* model = BuildingFall::FinishedModel(slot)) {
    model->transform()->SetLocalPosition(Vector3::zero());
    model->SetActive(true);
  }
  // Health is set before the tower is enabled and active again, so it does not take part in play
  // with the zero from above.
  SetHealth(TowerHealth());
  SetEnabled(true);
  isActive = true;
}

void PlayerTower::OnHealthChange() {
  if (Health() > 0) return;
  BuildingFall::MoveBoxCentres(gameObject(), BuildingFall::kAwayCentre);
  if (fallParticle) fallParticle->Play();
  if (UIHealth* bar = uIHealth.get()) bar->gameObject()->SetActive(false);
  isActive = false;
  // The slot is reset before ResetInfo runs because that method reads baseComplete; if it were
  // still set, the fallen tower would stand up again at full health.
  if (baseController) baseController->ResetBase();
  ResetInfo();
}

}  // namespace bf
