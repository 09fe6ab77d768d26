// Turns the stored level number into the enemy's strength (tower health, army size per kind),
// advances the level when the player gets home, and holds the town-hall economy constants.
#pragma once

#include <vector>

#include "core/ALife.h"
#include "core/LevelDataInfo.h"
#include "platform/scene/object.h"

namespace bf {

class DataManager : public Component {
 public:
  static inline DataManager* Instance = nullptr;

  static constexpr int EnemyTownHallRewardCoin = 100;
  static constexpr int TownHallInitCost = 500;
  static constexpr int TownHallUpgradeCost = 250;
  static constexpr int TownHallInitHealth = 100;
  static constexpr int TownHallUpgradeHealth = 50;

  Ref<ALife> playerLife;
  int maxLevel = 20;
  Vector2Int towerHealthRange{200, 2000};
  std::vector<LevelDataInfo> levelDataInfos;

  int EnemyTowerHealth() const;
  int GetCurrentSoliderCount(NPCType kind) const;
  void IncreaseToNextLevel();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
};

}  // namespace bf
