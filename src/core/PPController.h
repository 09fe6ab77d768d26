// The typed front of the key-value store. Every read asks the store and every write goes through
// at once; nothing is cached but the key texts, built once so a read or write allocates nothing.
// The component in the main scene only seeds the level at creation.
#pragma once

#include <string>

#include "core/GameTypes.h"
#include "core/PPKeys.h"
#include "platform/scene/object.h"

namespace bf {

class PPController : public Component {
 public:
  static const std::string& KeyName(PPKeys key);
  static const std::string& SoldierKey(NPCType key);       // "Archer_Count"
  static const std::string& EliteSoldierKey(NPCType key);  // "Archer_Count_Elite"
  static const std::string& BaseKey(BaseType type);        // "Marketplace"
  static const std::string& BaseSecondKey(BaseType type);  // "Marketplace_2nd"
  static const std::string& ToggleKey(ToggleType type);    // "IsSound"

  static int GetItem(PPKeys key);
  static void SetItem(PPKeys key, int amount);
  static void AddItem(PPKeys key, int count);
  static void RemoveItem(PPKeys key, int count);  // never below 0
  static void AddCoin(int amount);
  static int GetRockCount();
  static void BulkDepositRock(int amount);
  static void UseRock(int amount);  // may go below 0
  static void AddEnemy(int count);
  static void RemoveEnemy();
  static void RemoveNPC();
  static int GetCompleteBaseCount();
  static void SetBaseCompleteCount(int index);
  static int GetSoldierCount(NPCType key);
  static void SetSoldierCount(NPCType key, int amount);
  static void AddSoldierCount(NPCType key, int count);
  static int GetEliteSoldierCount(NPCType key);
  static void SetEliteSoldierCount(NPCType key, int amount);
  static void AddEliteSoldierCount(NPCType key, int count);
  static int GetBothSoldierCount(NPCType key);

  // First run starts at level 1; every main-scene load restarts the level's earnings.
  void Awake() override;
};

}  // namespace bf
