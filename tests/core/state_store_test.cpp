/*
 * Checks PPController against the key-value store beneath it: the keys its calls use, which counts
 * stop at zero, and what a new PPController does to the stored values.
 */
#include <gtest/gtest.h>

#include "core/PPController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

using StateStore = test::WorldFixture;

// The keys are spelled out as text because saved games are read back by them; a renamed key would
// silently lose its value.
TEST_F(StateStore, KeysAreTheExactNames) {
  PPController::SetItem(PPKeys::_EnemyLevel, 4);
  PPController::SetSoldierCount(NPCType::Archer, 4);
  PPController::SetEliteSoldierCount(NPCType::Archer, 2);
  EXPECT_EQ(store.GetInt("_EnemyLevel"), 4);
  EXPECT_EQ(store.GetInt("Archer_Count"), 4);
  EXPECT_EQ(store.GetInt("Archer_Count_Elite"), 2);
  EXPECT_EQ(PPController::GetBothSoldierCount(NPCType::Archer), 6);
  EXPECT_EQ(PPController::BaseSecondKey(BaseType::WatchTower2), "WatchTower2_2nd");
  EXPECT_EQ(PPController::ToggleKey(ToggleType::IsZoomed), "IsZoomed");
  PPController::SetBaseCompleteCount(3);
  EXPECT_EQ(store.GetInt("BaseCompleted"), 3);
}

// Only RemoveItem clamps: 30 - 50 gives 0, while 3 - 5 gives -2, and an enemy count never stored
// goes from 0 to -1.
TEST_F(StateStore, RemoveItemStopsAtZeroButUseRockDoesNot) {
  PPController::SetItem(PPKeys::Coin, 30);
  PPController::RemoveItem(PPKeys::Coin, 50);
  EXPECT_EQ(PPController::GetItem(PPKeys::Coin), 0);
  PPController::BulkDepositRock(3);
  PPController::UseRock(5);
  EXPECT_EQ(PPController::GetRockCount(), -2);
  PPController::RemoveEnemy();
  EXPECT_EQ(store.GetInt("EnemyCount"), -1);
}

TEST_F(StateStore, MainSceneLoadSeedsTheLevelOnceAndResetsEarnings) {
  world.CreateObject("State")->AddComponent<PPController>();
  EXPECT_EQ(store.GetInt("LevelNo"), 1);
  EXPECT_EQ(store.GetInt("MoneyEarnedInLevel"), 0);
  store.SetInt("LevelNo", 7);
  store.SetInt("MoneyEarnedInLevel", 250);
  // A second component acts as a later load: level 7 is kept, and the 250 earned goes back to 0.
  world.CreateObject("State again")->AddComponent<PPController>();
  EXPECT_EQ(store.GetInt("LevelNo"), 7);
  EXPECT_EQ(store.GetInt("MoneyEarnedInLevel"), 0);
}
