#include "core/PPController.h"

#include "platform/base/kv_store.h"

namespace bf {

BF_REGISTER_COMPONENT(PPController) {}

std::string PPController::KeyName(PPKeys key) { return EnumName(key); }
std::string PPController::SoldierKey(NPCType key) { return std::string(EnumName(key)) + "_Count"; }
std::string PPController::EliteSoldierKey(NPCType key) { return std::string(EnumName(key)) + "_Count_Elite"; }
std::string PPController::BaseKey(BaseType type) { return EnumName(type); }
std::string PPController::BaseSecondKey(BaseType type) { return std::string(EnumName(type)) + "_2nd"; }
std::string PPController::ToggleKey(ToggleType type) { return EnumName(type); }

int PPController::GetItem(PPKeys key) { return Store().GetInt(KeyName(key)); }
void PPController::SetItem(PPKeys key, int amount) { Store().SetInt(KeyName(key), amount); }
void PPController::AddItem(PPKeys key, int count) { SetItem(key, GetItem(key) + count); }
void PPController::RemoveItem(PPKeys key, int count) {
  int v = GetItem(key) - count;
  SetItem(key, v > 0 ? v : 0);
}
void PPController::AddCoin(int amount) { AddItem(PPKeys::Coin, amount); }
int PPController::GetRockCount() { return GetItem(PPKeys::Rock); }
void PPController::BulkDepositRock(int amount) { AddItem(PPKeys::Rock, amount); }
void PPController::UseRock(int amount) { AddItem(PPKeys::Rock, -amount); }
void PPController::AddEnemy(int count) { AddItem(PPKeys::EnemyCount, count); }
void PPController::RemoveEnemy() { AddItem(PPKeys::EnemyCount, -1); }
void PPController::RemoveNPC() { AddItem(PPKeys::TotalSoldier, -1); }
int PPController::GetCompleteBaseCount() { return Store().GetInt("BaseCompleted"); }
void PPController::SetBaseCompleteCount(int index) { Store().SetInt("BaseCompleted", index); }
int PPController::GetSoldierCount(NPCType key) { return Store().GetInt(SoldierKey(key)); }
void PPController::SetSoldierCount(NPCType key, int amount) { Store().SetInt(SoldierKey(key), amount); }
void PPController::AddSoldierCount(NPCType key, int count) { SetSoldierCount(key, GetSoldierCount(key) + count); }
int PPController::GetEliteSoldierCount(NPCType key) { return Store().GetInt(EliteSoldierKey(key)); }
void PPController::SetEliteSoldierCount(NPCType key, int amount) { Store().SetInt(EliteSoldierKey(key), amount); }
void PPController::AddEliteSoldierCount(NPCType key, int count) {
  SetEliteSoldierCount(key, GetEliteSoldierCount(key) + count);
}
int PPController::GetBothSoldierCount(NPCType key) { return GetSoldierCount(key) + GetEliteSoldierCount(key); }

void PPController::Awake() {
  if (!Store().HasKey(KeyName(PPKeys::LevelNo))) SetItem(PPKeys::LevelNo, 1);
  SetItem(PPKeys::MoneyEarnedInLevel, 0);
}

}  // namespace bf
