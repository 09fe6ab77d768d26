/*
 * Turns enum values into store keys and reads or writes whole numbers under them. The key
 * functions go through KeyOf, which builds a table of texts per enum and suffix; the getters and
 * setters use those keys, and the add and remove calls are a read followed by a write. Awake
 * prepares the level number and the level's earnings.
 */
#include "core/PPController.h"

#include <deque>
#include <vector>

#include "platform/base/kv_store.h"

namespace bf {

BF_REGISTER_COMPONENT(PPController) {}

namespace {

// The key of each value of E, with a suffix, made on first use.
template <class E>
const std::string& KeyOf(E value, const char* suffix) {
  struct Table {
    std::string suffix;
    std::vector<std::string> keys;
  };
  // Each enum type gets its own deque, as this is a template, so equal suffixes of different enums
  // don't mix. Callers hold references into these tables; a vector would move them when it grew.
  static std::deque<Table> tables;  // grows without moving the keys handed out
  Table* table = nullptr;
  for (Table& t : tables)
    if (t.suffix == suffix) table = &t;
  if (!table) {
    Table t{suffix, {}};
    for (const auto& [name, v] : EnumNames<E>::Get()) t.keys.push_back(std::string(name) + suffix);
    tables.push_back(std::move(t));
    table = &tables.back();
  }
  const auto& names = EnumNames<E>::Get();
  // Keys were pushed in the order of the name table, so index i fits both lists.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i].second == static_cast<int>(value)) return table->keys[i];
  // Returned for a value with no entry in the name table; static so that the reference outlives
  // the call.
  static const std::string none;
  return none;
}

const std::string kBaseCompleted = "BaseCompleted";

}  // namespace

const std::string& PPController::KeyName(PPKeys key) { return KeyOf(key, ""); }
// The suffix keeps soldier counts apart from buildings: Tank is in both enums, giving "Tank_Count"
// here and "Tank" from BaseKey.
const std::string& PPController::SoldierKey(NPCType key) { return KeyOf(key, "_Count"); }
const std::string& PPController::EliteSoldierKey(NPCType key) { return KeyOf(key, "_Count_Elite"); }
const std::string& PPController::BaseKey(BaseType type) { return KeyOf(type, ""); }
const std::string& PPController::BaseSecondKey(BaseType type) { return KeyOf(type, "_2nd"); }
const std::string& PPController::ToggleKey(ToggleType type) { return KeyOf(type, ""); }

int PPController::GetItem(PPKeys key) { return Store().GetInt(KeyName(key)); }
void PPController::SetItem(PPKeys key, int amount) { Store().SetInt(KeyName(key), amount); }
void PPController::AddItem(PPKeys key, int count) { SetItem(key, GetItem(key) + count); }
void PPController::RemoveItem(PPKeys key, int count) {
  int v = GetItem(key) - count;
  // Taking 8 from 5 stores 0, not -3.
  SetItem(key, v > 0 ? v : 0);
}
void PPController::AddCoin(int amount) { AddItem(PPKeys::Coin, amount); }
int PPController::GetRockCount() { return GetItem(PPKeys::Rock); }
void PPController::BulkDepositRock(int amount) { AddItem(PPKeys::Rock, amount); }
// Goes through AddItem, so it skips the clamp in RemoveItem; callers must check the stock first if
// it must not go negative.
void PPController::UseRock(int amount) { AddItem(PPKeys::Rock, -amount); }
void PPController::AddEnemy(int count) { AddItem(PPKeys::EnemyCount, count); }
void PPController::RemoveEnemy() { AddItem(PPKeys::EnemyCount, -1); }
void PPController::RemoveNPC() { AddItem(PPKeys::TotalSoldier, -1); }
int PPController::GetCompleteBaseCount() { return Store().GetInt(kBaseCompleted); }
void PPController::SetBaseCompleteCount(int index) { Store().SetInt(kBaseCompleted, index); }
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
  // Seeded only when the key is absent, so a saved level survives later loads; the earnings below
  // are reset regardless.
  if (!Store().HasKey(KeyName(PPKeys::LevelNo))) SetItem(PPKeys::LevelNo, 1);
  SetItem(PPKeys::MoneyEarnedInLevel, 0);
}

}  // namespace bf
