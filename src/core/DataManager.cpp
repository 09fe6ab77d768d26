/*
 * Scales enemy strength from the level number kept in PPController, remapping it onto ranges set
 * in the scene. The live component publishes itself through Instance and listens for the
 * reach-home event while enabled, which raises the stored level by one. Nothing is cached, so the
 * next query already sees the new level.
 */
#include "core/DataManager.h"

#include <cmath>

#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/PPController.h"

namespace bf {

BF_REGISTER_COMPONENT(DataManager) {
  r.Field("playerLife", &DataManager::playerLife);
  r.Field("maxLevel", &DataManager::maxLevel);
  r.Field("towerHealthRange", &DataManager::towerHealthRange);
  r.Field("levelDataInfos", &DataManager::levelDataInfos);
  // Both formulas divide by the distance to maxLevel - 1; a table that makes it 0 would hand the
  // game infinities, so it is refused when the scene loads.
  r.Validate([](const DataManager& d, std::vector<std::string>& errors) {
    if (d.maxLevel < 2)
      errors.push_back("maxLevel is " + std::to_string(d.maxLevel) +
                       ", expected at least 2 (tower health divides by maxLevel - 1)");
    // With maxLevel 20, a row starting at 19 is refused, as its span would be 19 - 19 = 0.
    for (size_t i = 0; i < d.levelDataInfos.size(); ++i) {
      const LevelDataInfo& row = d.levelDataInfos[i];
      if (row.startLevel == d.maxLevel - 1)
        errors.push_back("levelDataInfos/" + std::to_string(i) + "/startLevel is " + std::to_string(row.startLevel) +
                         ", which equals maxLevel - 1 and divides by zero; expected another start level");
    }
  });
  r.Callable("EnemyTowerHealth", &DataManager::EnemyTowerHealth);
  r.Callable("GetCurrentSoliderCount", &DataManager::GetCurrentSoliderCount);
}

int DataManager::EnemyTowerHealth() const {
  // Stored levels count from 1, the formula from 0: with maxLevel 20, stored level 1 maps from 0
  // and stored level 20 from 19, the two ends of the range.
  const int level = PPController::GetItem(PPKeys::LevelNo) - 1;
  float v = Helper::Remap(static_cast<float>(level), 0.0f, static_cast<float>(maxLevel - 1),
                          static_cast<float>(towerHealthRange.x), static_cast<float>(towerHealthRange.y));
  return static_cast<int>(v);
}

int DataManager::GetCurrentSoliderCount(NPCType kind) const {
  const int level = PPController::GetItem(PPKeys::LevelNo) - 1;
  // The first row of the kind decides and later duplicates are not read. A level before its
  // startLevel, or a kind without a row, gives 0 soldiers.
  for (const LevelDataInfo& row : levelDataInfos) {
    if (row.nPCType != kind) continue;
    if (level < row.startLevel) return 0;
    float v =
        Helper::Remap(static_cast<float>(level), static_cast<float>(row.startLevel), static_cast<float>(maxLevel - 1),
                      static_cast<float>(row.countRange.x), static_cast<float>(row.countRange.y));
    return static_cast<int>(std::floor(v));
  }
  return 0;
}

void DataManager::IncreaseToNextLevel() { PPController::AddItem(PPKeys::LevelNo, 1); }

void DataManager::Awake() { Instance = this; }
void DataManager::OnEnable() { EventsController::OnReachHomeEvent.Subscribe(this, &DataManager::IncreaseToNextLevel); }
void DataManager::OnDisable() {
  EventsController::OnReachHomeEvent.Unsubscribe(this, &DataManager::IncreaseToNextLevel);
}
void DataManager::OnDestroy() {
  // Cleared only while it still points here, so destroying an older manager leaves a newer one's
  // registration in place.
  if (Instance == this) Instance = nullptr;
}

}  // namespace bf
