/*
 * Checks the arithmetic behind level scaling, player health and the Helper functions. The
 * LevelAndLife cases share a world and a store: DataManager is steered by writing LevelNo to the
 * store, while PlayerLife is called directly and watched through a counter on its change event.
 * The Helper cases need no fixture, though the Wait case builds a World of its own and steps it by
 * hand.
 */
#include <gtest/gtest.h>

#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "core/PlayerLife.h"
#include "platform/base/kv_store.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

using LevelAndLife = test::WorldFixture;

// Both values lie on straight lines that go on past maxLevel and drop the fraction. Level 11 gives
// 200 + 1800 * 10 / 19 = 1147.4, so 1147, and level 30 gives 2947.
TEST_F(LevelAndLife, TowerHealthAndArmySizeFollowTheLevelLine) {
  auto* dm = world.CreateObject("Data")->AddComponent<DataManager>();
  dm->maxLevel = 20;
  dm->towerHealthRange = {200, 2000};
  // The second Archer row would give 50 archers from the start, so the 0 at levels 1 and 2 shows
  // that the first row of a kind decides.
  dm->levelDataInfos = {{NPCType::Archer, 2, {1, 10}}, {NPCType::Archer, 0, {50, 50}}};
  struct Case {
    int level, towerHealth, archers;
  } cases[] = {{1, 200, 0}, {2, 294, 0}, {3, 389, 1}, {11, 1147, 5}, {12, 1242, 5}, {20, 2000, 10}, {30, 2947, 15}};
  for (const Case& c : cases) {
    store.SetInt("LevelNo", c.level);
    EXPECT_EQ(dm->EnemyTowerHealth(), c.towerHealth) << "level " << c.level;
    EXPECT_EQ(dm->GetCurrentSoliderCount(NPCType::Archer), c.archers) << "level " << c.level;
  }
  EXPECT_EQ(dm->GetCurrentSoliderCount(NPCType::Tank), 0) << "a kind without a row";
  EventsController::RaiseReachHomeEvent();
  EXPECT_EQ(store.GetInt("LevelNo"), 31);
}

TEST_F(LevelAndLife, HealthTakesDamageThroughChanceAndMultiplier) {
  GameObject* go = world.CreateDetached("Hero");
  auto* life = go->AddComponent<PlayerLife>();
  life->health = 10;
  world.Spawn(go);
  EXPECT_EQ(life->MaxHealth(), 10);
  int notified = 0;
  life->OnHealthChangeEvent.Subscribe(&notified, 0, [&] { ++notified; });

  life->damageMultiplier = 0.91f;
  life->TakeDamage(4.5f);
  EXPECT_FLOAT_EQ(life->health, 10.0f - 4.5f * 0.91f);
  // 10 - 4.095 leaves 5.905, which Health() reports as 6: the whole-number view does not cut the
  // fraction off.
  EXPECT_EQ(life->Health(), 6);
  life->TakeDamage(50);
  EXPECT_EQ(life->health, 0.0f);
  EXPECT_EQ(life->Health(), 0);
  life->TakeDamage(1);
  EXPECT_EQ(notified, 3) << "a hit at 0 still notifies";

  life->SetHealth(140);
  life->TakeDamage(100);
  life->Heal(1000);
  // The heal stops at 140 rather than at the 10 the object spawned with, so SetHealth must raise
  // the maximum too.
  EXPECT_EQ(life->health, 140.0f);

  life->isActive = false;
  life->TakeDamage(10);
  // Three notifications came before; SetHealth, the hit and the heal add three more, and the hit
  // on an inactive life adds none.
  EXPECT_EQ(notified, 6);
  life->isActive = true;

  life->damageIgnoreChance = 100;
  life->TakeDamage(10);
  EXPECT_EQ(life->health, 140.0f) << "an ignore chance of 100 ignores every hit";
  life->damageIgnoreChance = 2;
  int hits = 0;
  // The fixed seed makes the 5000 draws repeat. Health is set back to 10 before each hit, so
  // anything below 10 means the hit was not ignored.
  GlobalRandom().InitState(1);
  for (int i = 0; i < 5000; ++i) {
    life->SetHealth(10);
    life->TakeDamage(1);
    hits += life->health < 10.0f;
  }
  EXPECT_NEAR(hits / 5000.0, 0.98, 0.01);
}

// Below 10,000 one decimal is kept and from there two, with trailing zeros dropped: 1250 rounds to
// 1.3k and 99999 to 100k. Negative numbers get digit grouping and no suffix.
TEST(Helper, FormatNumberFollowsTheTable) {
  struct Case {
    long long n;
    const char* text;
  } cases[] = {{0, "0"},          {999, "999"},         {1000, "1k"},        {1240, "1.2k"},    {1250, "1.3k"},
               {9999, "10k"},     {10000, "10k"},       {12340, "12.34k"},   {99999, "100k"},   {123400, "123.4k"},
               {2500000, "2.5M"}, {12340000, "12.34M"}, {100000000, "100M"}, {-5000, "-5,000"}, {-12, "-12"}};
  for (const Case& c : cases) EXPECT_EQ(Helper::FormatNumber(c.n), c.text) << c.n;
}

TEST(Helper, RemapIsUnclampedAndReshuffleKeepsThePrefix) {
  EXPECT_EQ(Helper::Remap(5, 0, 10, 100, 200), 150.0f);
  EXPECT_EQ(Helper::Remap(15, 0, 10, 100, 200), 250.0f);
  std::vector<int> v{0, 1, 2, 3, 4, 5, 6, 7};
  Helper::Reshuffle(v, 3);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 2);
  std::vector<int> same{4, 5};
  // A prefix as long as the vector, or longer, leaves nothing to shuffle and must not read past
  // the end.
  Helper::Reshuffle(same, 2);
  Helper::Reshuffle(same, 9);
  EXPECT_EQ(same, (std::vector<int>{4, 5}));
}

TEST(Helper, WaitCallsBackOnceUnlessTheHostGoesAway) {
  World world;
  World::SetCurrent(&world);
  struct Host : Component {};
  GameObject* go = world.CreateObject("Host");
  auto* host = go->AddComponent<Host>();
  int calls = 0;
  Helper::Wait(host, 0.5f, [&] { ++calls; });
  // 29 frames are 0.483 s, just short of the delay; the next 30 pass it and must not call back
  // twice.
  for (int i = 0; i < 29; ++i) world.Step(1 / 60.0f);
  EXPECT_EQ(calls, 0);
  for (int i = 0; i < 30; ++i) world.Step(1 / 60.0f);
  EXPECT_EQ(calls, 1);
  Helper::Wait(host, 0.5f, [&] { ++calls; });
  // Switching the host off drops the pending wait, and switching it on again does not bring it
  // back.
  go->SetActive(false);
  go->SetActive(true);
  for (int i = 0; i < 60; ++i) world.Step(1 / 60.0f);
  EXPECT_EQ(calls, 1);
}
