// The game's own numbers in the key-value store; each is stored under the exact text of its name.
#pragma once

#include "platform/scene/registry.h"

namespace bf {

// PPController finds an entry's store key by its number in the name table below, so an enumerator,
// its number and its text have to change together.
enum class PPKeys : int {
  Rock = 0,
  Coin = 1,
  LevelNo = 2,
  TotalSoldier = 3,
  _EnemyLevel = 4,
  EnemyCount = 5,
  PlayerHealthLevel = 6,
  PlayerTownHallLevel = 7,
  TowerOneLevel = 8,
  TowerTwoLevel = 9,
  AutoMineLevel = 10,
  DamageLevel = 11,
  ArmorLevel = 12,
  AttackStart = 13,
  WaveCount = 14,
  MoneyEarnedInLevel = 15,
  CoinMultiplier = 16,
  RateFirstTowerFall = 17,
  // These three are separate store entries from PPController's per-kind counts: "ArcherCount"
  // here, "Archer_Count" there. Writing one does not update the other.
  SwordmenCount = 18,
  ArcherCount = 19,
  HorsemenCount = 20,
};

// One more than the highest value, HorsemenCount at 20; raise it when adding a key.
constexpr int kPPKeysCount = 21;

}  // namespace bf

// These texts are the actual store keys. Changing one makes values saved under the old text
// unreachable, even if the enumerator keeps its number.
BF_ENUM_NAMES(bf::PPKeys, {{"Rock", 0},
                           {"Coin", 1},
                           {"LevelNo", 2},
                           {"TotalSoldier", 3},
                           {"_EnemyLevel", 4},
                           {"EnemyCount", 5},
                           {"PlayerHealthLevel", 6},
                           {"PlayerTownHallLevel", 7},
                           {"TowerOneLevel", 8},
                           {"TowerTwoLevel", 9},
                           {"AutoMineLevel", 10},
                           {"DamageLevel", 11},
                           {"ArmorLevel", 12},
                           {"AttackStart", 13},
                           {"WaveCount", 14},
                           {"MoneyEarnedInLevel", 15},
                           {"CoinMultiplier", 16},
                           {"RateFirstTowerFall", 17},
                           {"SwordmenCount", 18},
                           {"ArcherCount", 19},
                           {"HorsemenCount", 20}});
