// The enumerations every subsystem shares.
#pragma once

#include "platform/scene/registry.h"

namespace bf {

// Building kinds, in slot order: a slot's index equals its kind.
enum class BaseType : int {
  PlayerTownHall = 0,
  Marketplace = 1,
  AutoMiner = 2,
  Blacksmith = 3,
  Hospital = 4,
  BarrackSwordsman = 5,
  BarrackArcher = 6,
  BarrackStables = 7,
  WatchTower = 8,
  WatchTower2 = 9,
  Tank = 10,
  Fighter = 11,
};

// Soldier kinds; also the index of the enemy's spawner list.
enum class NPCType : int { Swordsman = 0, Archer = 1, Horseman = 2, Tank = 3, Fighter = 4 };

enum class NPCState : int { Awake = 0, Ready = 1, Attacking = 2, Dead = 3, Override = 4 };

// PPController::ToggleKey turns these names into store keys, so the texts in the name table below
// are part of the saved data.
enum class ToggleType : int { None = 0, IsSound = 1, IsMusic = 2, IsHaptic = 3, IsZoomed = 4 };

// One more than the highest value of each enum (Fighter is 11, so 12); raise it together with the
// enum and its name table.
constexpr int kBaseTypeCount = 12;
constexpr int kNPCTypeCount = 5;

}  // namespace bf

// PPController builds store keys from these texts, such as "Marketplace" and "Marketplace_2nd", so
// changing one leaves values saved under the old key unread. The numbers must match the enum
// above.
BF_ENUM_NAMES(bf::BaseType, {{"PlayerTownHall", 0},
                             {"Marketplace", 1},
                             {"AutoMiner", 2},
                             {"Blacksmith", 3},
                             {"Hospital", 4},
                             {"BarrackSwordsman", 5},
                             {"BarrackArcher", 6},
                             {"BarrackStables", 7},
                             {"WatchTower", 8},
                             {"WatchTower2", 9},
                             {"Tank", 10},
                             {"Fighter", 11}});
// Tank and Fighter are also building kinds with other numbers (3 and 4 here, 10 and 11 there), so
// never cast between the two.
BF_ENUM_NAMES(bf::NPCType, {{"Swordsman", 0}, {"Archer", 1}, {"Horseman", 2}, {"Tank", 3}, {"Fighter", 4}});
BF_ENUM_NAMES(bf::NPCState, {{"Awake", 0}, {"Ready", 1}, {"Attacking", 2}, {"Dead", 3}, {"Override", 4}});
BF_ENUM_NAMES(bf::ToggleType, {{"None", 0}, {"IsSound", 1}, {"IsMusic", 2}, {"IsHaptic", 3}, {"IsZoomed", 4}});
