/*
 * Runs soldier spawners frame by frame in a small test world and checks which soldiers are made,
 * when, and where they end up. Tests either ask a spawner for soldiers directly or start the
 * AISpawner routine and then step time, watching the spawner's list and its arriving jets. Owned
 * counts and the level number come from the key-value store and the enemy's army from DataManager,
 * so tests write these before the passes that depend on them. Time is the world's level clock and
 * moves with each step, which is why timing checks allow for the pass period and a little frame
 * slack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "battle/AISpawner.h"
#include "battle/FighterSpawnInfo.h"
#include "battle/NPCController.h"
#include "battle/NavmeshMovement.h"
#include "battle/SoldierSpawnInfo.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/NPCLife.h"
#include "core/PPController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using test::kFrame;
// Passes run every 0.5 s on 60 frames a second, so a wake may land one frame late.
constexpr float kSlack = 2.5f * kFrame;

// One OnSoldierSpawnStart event as the fixture heard it. `at` is the level time of the event, so a
// test can compare it with the spawn times that RunNoting collects.
struct SpawnStart {
  NPCType type;
  float duration;
  float at;
};

// The shared stage: a ground to walk on, a director object carrying DataManager and AISpawner, and
// a log of the barrack timer events. Its helpers build templates and spawners, advance time and
// kill soldiers. Each test adds the spawners it needs.
class SpawningTest : public test::WorldFixture {
 protected:
  void SetUp() override {
    // Level 1 sets the enemy's pace and army size in the timed tests: a spawnTime of 3 becomes an
    // interval of 4.9 s.
    store.SetInt("LevelNo", 1);
    GameObject* ground = world.CreateDetached("Ground");
    ground->AddComponent<NavMeshSurface>()->areas.push_back({{0, 0, 0}, {160, 0, 160}, 0, false, true});
    world.Spawn(ground);
    GameObject* director = world.CreateDetached("Director");
    data = director->AddComponent<DataManager>();
    data->maxLevel = 20;
    spawner = director->AddComponent<AISpawner>();
    world.Spawn(director);
    EventsController::OnSoldierSpawnStart.Subscribe(this, 1, [this](NPCType type, float duration) {
      starts.push_back({type, duration, Now()});
    });
    world.Step(kFrame);
  }

  float Now() const { return world.time().timeSinceLevelLoad; }

  // A soldier template of a side; a jet's navigation is off until it lands.
  TemplateRef Template(const std::string& name, int layer, NPCType kind, bool navigation = true) {
    // The template stays detached and is not spawned into the world. It only serves as the model a
    // spawner makes soldiers from.
    GameObject* t = world.CreateDetached(name);
    t->SetLayer(layer);
    auto* agent = t->AddComponent<NavMeshAgent>();
    agent->speed = 6;
    agent->acceleration = 40;
    agent->stoppingDistance = 0.3f;
    // The agent and NavmeshMovement share one switch, so a jet begins with both off and an
    // ordinary soldier with both on.
    agent->SetEnabled(navigation);
    // 40 health means the 1000 damage used throughout these tests kills with one blow.
    t->AddComponent<NPCLife>()->health = 40;
    t->AddComponent<NavmeshMovement>()->SetEnabled(navigation);
    t->AddComponent<NPCController>()->npcType = kind;
    return TemplateRef{name, t};
  }

  // A spawner with its spawn point at (x, 0, z - 10) and a 20-unit defend line across z, whose
  // slots step one unit apiece.
  template <class S = SoldierSpawnInfo>
  S* Spawner(NPCType kind, bool enemy, float x, float z, float spawnTime = 3) {
    GameObject* go = world.CreateDetached(std::string(enemy ? "Enemy" : "Player") + EnumName(kind));
    auto* s = go->AddComponent<S>();
    s->npcType = kind;
    s->isEnemy = enemy;
    s->spawnTime = spawnTime;
    const int layer = enemy ? Layer::Enemy : Layer::Player;
    // Only the Fighter kind gets a template with navigation off. The template is named after its
    // kind, which is why tests can tell an ordinary soldier from an elite one by its object name.
    s->soldierTemplate = Template(std::string(EnumName(kind)), layer, kind, kind != NPCType::Fighter);
    GameObject* point = world.CreateDetached("SpawnPoint", go);
    // The spawner object is left at the origin, so this local position is also the world position.
    // With x = 0 and z = -5 the soldiers appear at (0, 0, -15).
    point->transform()->SetLocalPosition({x, 0, z - 10});
    s->spawnPoint = point;
    GameObject* line = world.CreateDetached("DefendLine", go);
    GameObject* path = world.CreateDetached("Path", line);
    path->transform()->SetLocalPosition({x, 0, z});
    // Two control points give a straight line from x - 10 to x + 10, centred on the path object.
    // Slot 0 therefore lies at x itself.
    path->AddComponent<BezierCurve>()->points = {{-10, 0, 0}, {10, 0, 0}};
    s->defendLine = line;
    // Spawned only after every reference is wired up. A test that also needs eliteTemplate or
    // spawnPath sets it on the returned spawner before the next world step.
    world.Spawn(go);
    return s;
  }

  // Advances in whole frames until the end time is reached, so it can overshoot by up to a frame.
  void Run(float seconds) {
    const float end = Now() + seconds;
    while (Now() < end) world.Step(kFrame);
  }
  // Runs and notes the time of every new soldier of the spawner (on the line or arriving).
  std::vector<float> RunNoting(float seconds, const SoldierSpawnInfo* s) {
    std::vector<float> at;
    // Soldiers already present form the baseline and are not noted. Counting the list and the
    // arrivals together means a landing jet, which moves from one to the other, is not mistaken
    // for a new soldier.
    int seen = static_cast<int>(s->list.size()) + s->ArrivingCount();
    const float end = Now() + seconds;
    while (Now() < end) {
      world.Step(kFrame);
      const int n = static_cast<int>(s->list.size()) + s->ArrivingCount();
      // One entry per soldier, even if several appear in the same frame. `seen` does not go down,
      // so a soldier removed during the run would hide the next one made; clear the fallen before
      // calling.
      for (; seen < n; ++seen) at.push_back(Now());
    }
    return at;
  }
  // What the battle tick does with the fallen.
  static void Kill(SoldierSpawnInfo* s, size_t i, bool clearAway) {
    // Without clearAway the corpse keeps its place in the list and still counts towards the army.
    // With it, every later soldier moves down one index.
    s->list[i]->life->TakeDamage(1000);
    if (clearAway) s->list.erase(s->list.begin() + static_cast<long>(i));
  }

  DataManager* data = nullptr;
  AISpawner* spawner = nullptr;
  // Filled by the subscription in SetUp, in the order the events arrive.
  std::vector<SpawnStart> starts;
};

// Spawns happen on passes, so each comes on the first pass at least `interval` after the one
// before it (or after `from` for the first): within one pass period of that.
void ExpectSpawnsEvery(const std::vector<float>& got, size_t count, float from, float interval,
                       const std::string& what) {
  // A failed ASSERT returns from this helper alone and the calling test carries on. It also keeps
  // the loop from reading past the end when too few soldiers came.
  ASSERT_EQ(got.size(), count) << what;
  float previous = from;
  for (size_t i = 0; i < count; ++i) {
    EXPECT_GE(got[i] - previous, interval - kSlack) << what << ": spawn " << i;
    EXPECT_LE(got[i] - previous, interval + AISpawner::kPassPeriod + kSlack) << what << ": spawn " << i;
    // Measuring from the actual spawn rather than the ideal time lets each wait round up to a
    // pass. With an interval of 4.9 s and passes every 0.5 s, spawns come at 5.0 and 10.0, not at
    // 4.9 and 9.8.
    previous = got[i];
  }
}

// Checks a range whose ends the caller has already worked out, widened by kSlack on both sides
// because times are only seen on frame boundaries.
void ExpectBetween(float got, float lo, float hi, const std::string& what) {
  EXPECT_GE(got, lo - kSlack) << what;
  EXPECT_LE(got, hi + kSlack) << what;
}

}  // namespace

TEST_F(SpawningTest, SoldiersTakeTheirSlotsFromTheMiddleOfTheLineAndTheStackRefillsItself) {
  SoldierSpawnInfo* s = Spawner(NPCType::Swordsman, false, 0, -5);
  world.Step(kFrame);
  NPCController* first = s->SpawnNPC(1, 5);
  ASSERT_TRUE(first);
  // The stack is filled with twenty slots on demand and one is taken straight away, which leaves
  // nineteen.
  ASSERT_EQ(s->indices.size(), 19u) << "the first spawn filled the stack";
  EXPECT_EQ(first->posIndex, 0);
  EXPECT_EQ(first->state, NPCState::Ready);
  EXPECT_EQ(first->spawnInfo.get(), s);
  EXPECT_TRUE(first->GetComponent<NavMeshAgent>()->enabled());
  EXPECT_LT(Vector3::Distance(first->transform()->position(), {0, 0, -15}), 1e-3f) << "made at the spawn point";
  EXPECT_NEAR(first->transform()->eulerAngles().y, 180, 1e-3f) << "facing world -Z";
  EXPECT_LT(Vector3::Distance(first->GetComponent<NavMeshAgent>()->destination(), {0, 0, -5}), 0.05f)
      << "slot 0 is the middle of the line";
  NPCController* second = s->SpawnNPC(1, 5);
  EXPECT_LT(Vector3::Distance(second->GetComponent<NavMeshAgent>()->destination(), {1, 0, -5}), 0.05f);

  // Slots 0 and 1 are gone, so these eighteen calls take 2 to 19 and empty the stack.
  for (int i = 2; i < 20; ++i) EXPECT_EQ(s->SpawnNPC(1, 5)->posIndex, i);
  EXPECT_TRUE(s->indices.empty());
  EXPECT_EQ(s->SpawnNPC(1, 5)->posIndex, 0) << "an empty stack refills with all twenty slots";
  EXPECT_EQ(s->list.size(), 21u);

  // The refill has just handed out 0, so 1 is on top of the stack. Returning -1 changes nothing,
  // while 7 goes on top of the 1, so the next two soldiers get 7 and then 1.
  s->ReturnIndex(-1);
  s->ReturnIndex(7);
  EXPECT_EQ(s->SpawnNPC(1, 5)->posIndex, 7) << "a slot given back is the next handed out";
  EXPECT_EQ(s->SpawnNPC(1, 5)->posIndex, 1) << "and -1 was never taken back";

  // A dead soldier gives its slot back.
  Kill(s, 0, false);
  // The slot comes back on death itself; the corpse is still in the list at this point.
  EXPECT_EQ(s->indices.back(), 0);

  s->soldierTemplate = {};
  EXPECT_EQ(s->SpawnNPC(1, 5), nullptr);
  // Twenty-one soldiers plus the two that took slots 7 and 1 make 23. The corpse is among them,
  // and the call without a template added nothing.
  EXPECT_EQ(s->list.size(), 23u);
}

TEST_F(SpawningTest, EliteSoldiersComeFirstUpToTheOwnedCountAndNeverForTheEnemy) {
  struct Case {
    const char* what;
    bool enemy;
    int eliteOwned;
    bool eliteTemplate;
    // For "Eoooo|E" with one elite owned, the first spawn uses up the elite count and four
    // ordinary ones follow. Once that elite is dead and cleared away the count is open again, so
    // the next spawn is elite.
    const char* made;  // E elite, o ordinary; '|' kills the first elite and clears it away
  } cases[] = {
      {"one elite of five", false, 1, true, "Eoooo|E"},
      {"two elites", false, 2, true, "EEo|E"},
      {"none owned", false, 0, true, "ooo"},
      {"the enemy", true, 2, true, "ooo"},
      {"no elite template", false, 2, false, "ooo"},
  };
  for (const Case& k : cases) {
    store.SetInt("Archer_Count_Elite", k.eliteOwned);
    // Every case gets its own spawner with an empty list, so elites made in one case do not count
    // in the next.
    SoldierSpawnInfo* s = Spawner(NPCType::Archer, k.enemy, 0, 5);
    if (k.eliteTemplate)
      s->eliteTemplate = Template("ArcherELITE", k.enemy ? Layer::Enemy : Layer::Player, NPCType::Archer);
    world.Step(kFrame);
    std::string made;
    for (const char* c = k.made; *c; ++c) {
      if (*c == '|') {
        for (size_t i = 0; i < s->list.size(); ++i)
          if (s->list[i]->gameObject()->name == "ArcherELITE") {
            Kill(s, i, true);
            // Kill has just erased an entry and shifted the list, so the search stops at the first
            // match.
            break;
          }
        made += '|';
        continue;
      }
      NPCController* n = s->SpawnNPC(1, 5);
      ASSERT_TRUE(n) << k.what;
      made += n->gameObject()->name == "ArcherELITE" ? 'E' : 'o';
    }
    EXPECT_EQ(made, k.made) << k.what;
    // The position is arbitrary here; only the name of the soldier made matters.
    NPCController* r = s->SpawnReinforcement({3, 0, 3});
    EXPECT_EQ(r->gameObject()->name, "Archer") << k.what << ": a reinforcement is never elite";
    world.Destroy(s->gameObject());
    world.Step(kFrame);
  }
}

TEST_F(SpawningTest, AReinforcementArrivesInTheFightWithoutASlotAndOutsideTheList) {
  SoldierSpawnInfo* s = Spawner(NPCType::Horseman, false, 0, -5);
  world.Step(kFrame);
  NPCController* r = s->SpawnReinforcement({4, 2, 9});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, NPCState::Attacking);
  // -1 stands for no slot, the value ReturnIndex ignores, so this soldier's death cannot put a
  // false slot on the stack.
  EXPECT_EQ(r->posIndex, -1);
  EXPECT_EQ(r->spawnInfo.get(), s);
  EXPECT_TRUE(s->list.empty());
  // The stack is empty until the first SpawnNPC fills it. Had the reinforcement drawn a slot,
  // nineteen would be left here.
  EXPECT_TRUE(s->indices.empty()) << "no slot taken";
  EXPECT_LT(Vector3::Distance(r->transform()->position(), {4, 2, 9}), 1e-3f);
  EXPECT_NEAR(r->transform()->eulerAngles().y, 0, 1e-3f) << "facing world +Z";
}

TEST_F(SpawningTest, ThePlayersArmyFillsUpOneSpawnTimeApartAndHoldsItsTimerWhileComplete) {
  store.SetInt("Swordsman_Count", 3);
  // Ordinary and elite counts add up: 3 + 1 makes the four soldiers the passes work towards.
  store.SetInt("Swordsman_Count_Elite", 1);
  SoldierSpawnInfo* swords = Spawner(NPCType::Swordsman, false, 0, -5);
  SoldierSpawnInfo* archers = Spawner(NPCType::Archer, false, 30, -5, 2);  // none owned
  world.Step(kFrame);
  const std::vector<Ref<SoldierSpawnInfo>> mine = {swords, archers};
  const float t0 = Now();
  spawner->Spawner(mine, {});

  // Passes at 1.0, 1.5, ...: the first at least 3 s after the start makes the first soldier.
  const std::vector<float> made = RunNoting(14, swords);
  ExpectSpawnsEvery(made, 4, t0, 3, "four owned");
  EXPECT_TRUE(archers->list.empty()) << "a kind owned 0 times never spawns";
  // The total matches the four swordsmen made; the archers contribute nothing.
  EXPECT_EQ(store.GetInt("TotalSoldier"), 4);
  // Each barrack's timer starts at 0.5 s, then after every spawn that leaves one more missing.
  std::vector<float> swordStarts;
  for (const SpawnStart& e : starts)
    if (e.type == NPCType::Swordsman) swordStarts.push_back(e.at);
  // Four starts belong to four soldiers: one on the first pass and one after each of the first
  // three spawns. The fourth spawn leaves nobody missing and so starts no timer.
  ASSERT_EQ(swordStarts.size(), 4u);
  EXPECT_NEAR(swordStarts[0], t0 + 0.5f, kSlack);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(swordStarts[i + 1], made[i]) << "after spawn " << i;
  EXPECT_EQ(starts.size(), 5u) << "the archers' timer started once";

  // Buying a fifth while the line is complete: a spawnTime after the last pass that saw four
  // owned, which came at most one pass period before the purchase; not at once.
  Run(4.2f);
  // The line has been complete for longer than the 3 s spawnTime by now. A timer that kept running
  // meanwhile would already have expired and would produce the fifth soldier on the very next
  // pass.
  const float bought = Now();
  store.SetInt("Swordsman_Count", 4);
  std::vector<float> at = RunNoting(5, swords);
  ASSERT_EQ(at.size(), 1u);
  // The bounds come to 2.5 s and 3.5 s after the purchase, before slack.
  ExpectBetween(at[0], bought + 3 - AISpawner::kPassPeriod, bought + 3 + AISpawner::kPassPeriod, "the fifth");
  EXPECT_EQ(store.GetInt("TotalSoldier"), 5);

  // A fallen soldier is replaced only once the tick has cleared it away, and a spawnTime after that.
  Kill(swords, 2, false);
  // The corpse is part of RunNoting's baseline, and 6 s is twice the spawnTime, long enough for a
  // replacement to show up if the corpse did not count.
  EXPECT_TRUE(RunNoting(6, swords).empty()) << "the corpse still counts";
  const float cleared = Now();
  swords->list.erase(swords->list.begin() + 2);
  at = RunNoting(5, swords);
  ASSERT_EQ(at.size(), 1u);
  // The pass after the clearing still measured the corpse and held the timer.
  ExpectBetween(at[0], cleared + 3, cleared + 3 + 2 * AISpawner::kPassPeriod, "the replacement");
  EXPECT_EQ(store.GetInt("TotalSoldier"), 5) << "deaths never lower the owned count";
}

// Every row below fits max(spawnTime, 2 * spawnTime - 1 - 0.1 * level). For spawnTime 3 at level
// 10 that is 5 - 1 = 4.0. At level 40 it would fall to 1, so the floor of 3 holds. For spawnTime 1
// the floor applies from level 1, where the sum gives 0.9.
TEST_F(SpawningTest, TheEnemyIntervalShrinksATenthOfASecondPerLevelDownToSpawnTime) {
  struct Case {
    float spawnTime;
    int level;
    float interval;
  } cases[] = {{3, 1, 4.9f}, {3, 10, 4.0f}, {3, 19, 3.1f}, {3, 20, 3.0f}, {3, 40, 3.0f}, {5, 1, 8.9f}, {1, 1, 1.0f}};
  for (const Case& k : cases)
    EXPECT_FLOAT_EQ(AISpawner::EnemyInterval(k.spawnTime, k.level), k.interval)
        << "spawnTime " << k.spawnTime << " level " << k.level;
}

TEST_F(SpawningTest, TheEnemyFillsUpToTheLevelsArmyAndWaitsAFullIntervalAfterBeingHeld) {
  // At level 1 the swordsman row yields its first count, 2. The archer row has 2 as its middle
  // value, which keeps archers out until level 3.
  data->levelDataInfos = {{NPCType::Swordsman, 0, {2, 10}}, {NPCType::Archer, 2, {1, 5}}};
  std::vector<Ref<SoldierSpawnInfo>> enemy;
  // One spawner for each kind, in enum order, because the routine matches enemy spawners to kinds
  // by their index. They stand 30 apart, starting at x = -60.
  for (int j = 0; j < kNPCTypeCount; ++j)
    enemy.push_back(Spawner(static_cast<NPCType>(j), true, 30.0f * static_cast<float>(j) - 60, 60));
  world.Step(kFrame);
  SoldierSpawnInfo* swords = enemy[0].get();
  const float t0 = Now();
  spawner->Spawner({}, enemy);

  // Level 1: two swordsmen, 4.9 s apart on the passes (5.0 and 10.0); archers only from level 3.
  ExpectSpawnsEvery(RunNoting(20, swords), 2, t0, 4.9f, "level 1");
  // The kinds with no row in levelDataInfos stay empty, and so do the archers, whose row does not
  // apply yet.
  for (int j = 1; j < kNPCTypeCount; ++j) EXPECT_TRUE(enemy[j]->list.empty()) << EnumName(static_cast<NPCType>(j));
  EXPECT_EQ(swords->list[0]->gameObject()->layer(), Layer::Enemy);
  EXPECT_TRUE(starts.empty()) << "the enemy has no barrack timers";

  spawner->keepEnemySpawning = false;
  // The army is now one short, so the hold is the only thing that keeps a replacement from coming.
  // The 12 s that follow cover more than two intervals.
  Kill(swords, 0, true);
  EXPECT_TRUE(RunNoting(12, swords).empty()) << "held";
  const float resumed = Now();
  spawner->keepEnemySpawning = true;
  std::vector<float> at = RunNoting(7, swords);
  ASSERT_EQ(at.size(), 1u);
  // The last held pass may lie up to 0.5 s before the resume, and the wait is rounded up to a
  // pass. The replacement is therefore due 4.4 s to 5.4 s after the resume.
  ExpectBetween(at[0], resumed + 4.9f - AISpawner::kPassPeriod, resumed + 4.9f + AISpawner::kPassPeriod, "resumed");
}

TEST_F(SpawningTest, AJetFliesItsArrivalPathForSixSecondsBeforeItWalksToItsSlot) {
  auto* jets = Spawner<FighterSpawnInfo>(NPCType::Fighter, false, 0, -5);
  GameObject* flight = world.CreateObject("ArrivalPath");
  auto* curve = flight->AddComponent<BezierCurve>();
  // The path begins at the spawn point, rises on the two middle control points and comes down at
  // (0, 0, 5), ten units past the defend line. The landed jet still has to walk back to its slot.
  curve->points = {{0, 0, -15}, {0, 8, 5}, {0, 8, 25}, {0, 0, 5}};
  jets->spawnPath = curve;
  world.Step(kFrame);
  // The spawner has taken over the curve's vertices by the end of that step, which is why
  // spawnPath is set before it.
  ASSERT_EQ(jets->points, curve->vertices());
  ASSERT_GE(jets->points.size(), 2u);

  const float t0 = Now();
  NPCController* jet = jets->SpawnNPC(1, 1);
  ASSERT_TRUE(jet);
  EXPECT_EQ(jet->state, NPCState::Awake);
  // The slot is reserved when the jet is made, not when it lands.
  EXPECT_EQ(jet->posIndex, 0);
  EXPECT_FALSE(jet->GetComponent<NavMeshAgent>()->enabled()) << "no navigation in the air";
  EXPECT_TRUE(jets->list.empty());
  EXPECT_EQ(jets->ArrivingCount(), 1);
  EXPECT_LT(Vector3::Distance(jet->transform()->position(), {0, 0, -15}), 1e-3f);

  Run(3);
  EXPECT_GT(jet->transform()->position().y, 1) << "in the air half-way";
  EXPECT_TRUE(jets->list.empty());
  while (Now() < t0 + 5.9f) world.Step(kFrame);
  // Checks at 5.9 s and 6.1 s pin the landing to within a tenth of a second of six seconds.
  EXPECT_EQ(jet->state, NPCState::Awake);
  while (Now() < t0 + 6.1f) world.Step(kFrame);
  EXPECT_EQ(jet->state, NPCState::Ready);
  ASSERT_EQ(jets->list.size(), 1u);
  EXPECT_EQ(jets->list[0].get(), jet);
  EXPECT_EQ(jets->ArrivingCount(), 0);
  EXPECT_TRUE(jet->GetComponent<NavMeshAgent>()->enabled());
  EXPECT_LT(Vector3::Distance(jet->GetComponent<NavMeshAgent>()->destination(), {0, 0, -5}), 0.05f)
      << "then walks to slot 0 of the defend line";

  // A jet shot down in the air joins the list as a wreck for the tick to clear, and never walks.
  NPCController* downed = jets->SpawnNPC(1, 2);
  Run(1);
  downed->life->TakeDamage(1000);
  // Together with the second before the blow this makes 6.2 s, just past the flight time, so the
  // wreck has joined the first jet in the list.
  Run(5.2f);
  ASSERT_EQ(jets->list.size(), 2u);
  EXPECT_FALSE(downed->GetComponent<NavMeshAgent>()->enabled());
}

TEST_F(SpawningTest, JetsStillInTheAirCountSoAShortSpawnTimeNeverMakesMoreThanAreOwned) {
  // One ordinary jet and one elite owned; a 2 s spawn time sends the second up while the first flies.
  store.SetInt("Fighter_Count", 1);
  store.SetInt("Fighter_Count_Elite", 1);
  auto* jets = Spawner<FighterSpawnInfo>(NPCType::Fighter, false, 0, -5, 2);
  jets->eliteTemplate = Template("FighterElite", Layer::Player, NPCType::Fighter, false);
  GameObject* flight = world.CreateObject("ArrivalPath");
  flight->AddComponent<BezierCurve>()->points = {{0, 0, -15}, {0, 8, 0}, {0, 0, -10}};
  jets->spawnPath = flight->GetComponent<BezierCurve>();
  world.Step(kFrame);
  const float t0 = Now();
  // The first jet leaves at about 2 s and lands at about 8 s; the second leaves at about 4 s. If
  // the passes looked at the list alone, they would see nobody until 8 s and send further jets at
  // 6 s and 8 s.
  spawner->Spawner(std::vector<Ref<SoldierSpawnInfo>>{jets}, {});
  ExpectSpawnsEvery(RunNoting(20, jets), 2, t0, 2, "two owned");
  ASSERT_EQ(jets->list.size(), 2u);
  // Every flight takes equally long, so jets land in the order they were made and the elite one
  // heads the list.
  EXPECT_EQ(jets->list[0]->state, NPCState::Ready);
  EXPECT_EQ(jets->list[0]->gameObject()->name, "FighterElite");
  EXPECT_EQ(jets->list[1]->gameObject()->name, "Fighter") << "the elite one still in the air counts as made";
}

// "EnemyCount" is what the HUD shows as the enemy soldiers alive: each one counts in as it is made
// (a jet while still on its arrival flight) and out when it dies, once; the player's count neither
// way. The tick's clearing away of the fallen lets the enemy top its army up again.
TEST_F(SpawningTest, EnemyCountStaysTheNumberOfEnemySoldiersAliveThroughSpawnsAndDeaths) {
  // At level 1 these rows give three swordsmen and one jet, the army of four checked below.
  data->levelDataInfos = {{NPCType::Swordsman, 0, {3, 10}}, {NPCType::Fighter, 0, {1, 3}}};
  store.SetInt("Swordsman_Count", 2);
  SoldierSpawnInfo* foes = Spawner(NPCType::Swordsman, true, 0, 60);
  auto* jets = Spawner<FighterSpawnInfo>(NPCType::Fighter, true, 30, 60);
  GameObject* flight = world.CreateObject("ArrivalPath");
  flight->AddComponent<BezierCurve>()->points = {{30, 0, 50}, {30, 8, 70}, {30, 0, 60}};
  jets->spawnPath = flight->GetComponent<BezierCurve>();
  SoldierSpawnInfo* mine = Spawner(NPCType::Swordsman, false, 0, -5);
  world.Step(kFrame);
  // Counts the living independently of the store by going over every controller in the world. Jets
  // in flight are included and corpses are not. The templates carry the Enemy layer too, but being
  // detached they stay out of the tally.
  auto alive = [this] {
    std::vector<NPCController*> all;
    world.FindObjectsOfType(all);
    int n = 0;
    for (const NPCController* c : all) n += c->gameObject()->layer() == Layer::Enemy && !c->isDead;
    return n;
  };
  int mismatches = 0;
  auto runChecking = [&](float seconds) {
    const float end = Now() + seconds;
    while (Now() < end) {
      world.Step(kFrame);
      // Compared after every frame, so even a brief disagreement is caught. Only the first one is
      // reported in full; the rest just raise `mismatches`, which is checked at the end.
      if (store.GetInt("EnemyCount") != alive() && mismatches++ == 0)
        ADD_FAILURE() << "at " << Now() << " s the count reads " << store.GetInt("EnemyCount") << " with " << alive()
                      << " alive";
    }
  };
  const std::vector<Ref<SoldierSpawnInfo>> players = {mine};
  // The position in this vector is the kind, so the unused kinds in between need null entries,
  // which the routine skips.
  const std::vector<Ref<SoldierSpawnInfo>> enemies = {foes, nullptr, nullptr, nullptr, jets};  // by kind
  spawner->Spawner(players, enemies);
  runChecking(5.2f);
  ASSERT_EQ(jets->ArrivingCount(), 1) << "the first jet is on its way in";
  EXPECT_EQ(store.GetInt("EnemyCount"), 2) << "a swordsman and the jet in the air";

  // This brings the run to 16.2 s. The swordsmen come at about 5, 10 and 15 s, and the jet made at
  // 5 s has landed by 11 s.
  runChecking(11);
  ASSERT_EQ(foes->list.size(), 3u);
  ASSERT_EQ(jets->list.size(), 1u);
  ASSERT_EQ(mine->list.size(), 2u);
  EXPECT_EQ(store.GetInt("EnemyCount"), 4) << "the level's whole army";

  foes->list[0]->life->TakeDamage(1000);
  foes->list[0]->life->TakeDamage(1000);  // a blow on the corpse counts nothing
  Kill(mine, 0, true);
  EXPECT_EQ(store.GetInt("EnemyCount"), 3) << "one enemy down, once; the player's losses are not counted";
  Kill(jets, 0, true);
  // This soldier is already dead from the blows above, so the call only serves to clear the corpse
  // away.
  Kill(foes, 0, true);
  runChecking(2);
  // The jet's interval ran out while the army was complete, so its replacement comes within these
  // 2 s instead of 4.9 s after the clearing. Unlike the player's timer, the enemy's is not held by
  // a full army.
  ASSERT_EQ(jets->ArrivingCount(), 1) << "a new jet on its way in";
  jets->arriving[0]->life->TakeDamage(1000);  // shot down in the air: out of the count at once
  // Long enough for the wreck to finish its six-second flight and for the next swordsman, due
  // about 4.9 s after the one made at 15 s.
  runChecking(7);
  EXPECT_EQ(foes->list.size(), 3u) << "the fallen swordsman replaced";
  ASSERT_EQ(jets->list.size(), 1u) << "the wreck landed";
  ASSERT_TRUE(jets->list[0]);
  EXPECT_TRUE(jets->list[0]->isDead);
  EXPECT_EQ(mismatches, 0);
  // The three are all swordsmen. The dead jet still fills the only jet place in its list, so no
  // other has been made.
  EXPECT_EQ(store.GetInt("EnemyCount"), 3);
}

TEST_F(SpawningTest, EachStartOfTheRoutineBeginsAfreshAndMissingSpawnersAreSkipped) {
  store.SetInt("Tank_Count", 2);
  SoldierSpawnInfo* tanks = Spawner(NPCType::Tank, false, 0, -5);
  SoldierSpawnInfo* gone = Spawner(NPCType::Tank, false, 20, -5);
  world.Step(kFrame);
  std::vector<Ref<SoldierSpawnInfo>> mine = {gone, tanks};
  const std::vector<Ref<SoldierSpawnInfo>> noEnemy = {nullptr, nullptr};
  // `mine` keeps its reference to the destroyed spawner in front of the live one. The routine has
  // to pass over it and still reach the tanks.
  world.Destroy(gone->gameObject());
  world.Step(kFrame);
  const float t0 = Now();
  spawner->Spawner(mine, noEnemy);
  ExpectSpawnsEvery(RunNoting(4, tanks), 1, t0, 3, "first run");

  // What the director does when the player falls and is revived.
  world.StopAllRoutines(spawner);
  // One of the two owned tanks is still missing, so only the stop explains the silence over 6 s,
  // twice the spawnTime.
  EXPECT_TRUE(RunNoting(6, tanks).empty()) << "stopped";
  const float restarted = Now();
  spawner->Spawner(mine, {});
  // A timer carried over from the first run would have expired during the pause and would give a
  // soldier on the first pass. The lower bound of 3 s rules that out.
  ExpectSpawnsEvery(RunNoting(4, tanks), 1, restarted, 3, "a full spawnTime after the restart");
}

// The spawner layout the level uses, from scene data with the real soldier templates: a barrack's
// spawner with its spawn point, its defend and attack lines (the path on each first child) and,
// for jets, the arrival path.
TEST_F(SpawningTest, SpawnersLoadFromSceneDataAndFieldTheRealTemplates) {
  SceneLoader loader{world, std::string(BF_SOURCE_DIR) + "/assets"};
  const SceneLoadResult result = loader.LoadSceneText(R"({"objects": [
    {"name": "JetBarrack", "transform": {"position": [10, 0, -30]},
     "components": [{"type": "FighterSpawnInfo", "fields": {
       "npcType": "Fighter", "baseType": "Fighter", "spawnTime": 2,
       "soldierTemplate": {"template": "soldiers/player_fighter"},
       "spawnPoint": {"ref": "/JetBarrack/SpawnPoint"},
       "defendLine": {"ref": "/JetBarrack/DefendLine"}, "attackLine": {"ref": "/JetBarrack/AttackLine"},
       "spawnPath": {"ref": "/JetBarrack/ArrivalPath"}}}],
     "children": [
       {"name": "SpawnPoint", "transform": {"position": [0, 0, 4]}},
       {"name": "DefendLine", "children": [{"name": "Path", "transform": {"position": [-10, 0, 25]},
         "components": [{"type": "BezierCurve", "fields": {"points": [[-6, 0, 0], [6, 0, 0]]}}]}]},
       {"name": "AttackLine", "children": [{"name": "Path", "transform": {"position": [-10, 0, 90]},
         "components": [{"type": "BezierCurve", "fields": {"points": [[-6, 0, 0], [6, 0, 0]]}}]}]},
       {"name": "ArrivalPath", "components": [{"type": "BezierCurve",
         "fields": {"points": [[0, 0, 4], [0, 10, 30], [0, 10, 60], [-10, 0, 25]]}}]}]},
    {"name": "EnemySwordsmen", "transform": {"position": [0, 0, 60]},
     "components": [{"type": "SoldierSpawnInfo", "fields": {
       "isEnemy": true, "npcType": "Swordsman", "spawnTime": 3,
       "soldierTemplate": {"template": "soldiers/enemy_swordsman"},
       "spawnPoint": {"ref": "/EnemySwordsmen"}, "defendLine": {"ref": "/EnemySwordsmen/DefendLine"}}}],
     "children": [{"name": "DefendLine", "children": [{"name": "Path", "transform": {"position": [0, 0, -25]},
       "components": [{"type": "BezierCurve", "fields": {"points": [[-8, 0, 0], [8, 0, 0]]}}]}]}]}
  ]})",
                                                      "scenes/spawners.json");
  // Every loading error is reported before the ASSERT ends the test, so a broken scene shows all
  // its problems at once.
  for (const std::string& e : result.errors) ADD_FAILURE() << e;
  ASSERT_TRUE(result.ok());
  auto* jets = world.FindByPath("/JetBarrack")->GetComponent<FighterSpawnInfo>();
  auto* foes = world.FindByPath("/EnemySwordsmen")->GetComponent<SoldierSpawnInfo>();
  ASSERT_TRUE(jets && foes);
  // The lookup by base type has to find the derived component, since the routine takes its
  // spawners as SoldierSpawnInfo.
  EXPECT_EQ(world.FindByPath("/JetBarrack")->GetComponent<SoldierSpawnInfo>(), jets) << "a jet spawner is a spawner";
  EXPECT_EQ(jets->spawnTime, 2.0f);
  EXPECT_TRUE(jets->AttackPath());
  world.Step(kFrame);
  EXPECT_FALSE(jets->points.empty());

  store.SetInt("Fighter_Count", 1);
  data->levelDataInfos = {{NPCType::Swordsman, 0, {1, 4}}};
  const std::vector<Ref<SoldierSpawnInfo>> mine = {jets};
  const std::vector<Ref<SoldierSpawnInfo>> enemy = {foes};
  spawner->Spawner(mine, enemy);
  // The jet is made at about 2 s and lands at about 8 s. The swordsman is made at about 5 s and
  // has some 9 s left to walk the 25 units to its line.
  Run(14);
  ASSERT_EQ(jets->list.size(), 1u);
  NPCController* jet = jets->list[0].get();
  EXPECT_EQ(jet->state, NPCState::Ready);
  EXPECT_EQ(jet->gameObject()->layer(), Layer::Player);
  // The barrack stands at (10, 0, -30) and its path child at (-10, 0, 25) from it, so the middle
  // of the line is (0, 0, -5).
  EXPECT_LT(Vector3::Distance(jet->transform()->position(), {0, 0, -5}), 1.5f) << "landed and walked to its slot";
  ASSERT_EQ(foes->list.size(), 1u);
  NPCController* foe = foes->list[0].get();
  EXPECT_EQ(foe->gameObject()->layer(), Layer::Enemy);
  EXPECT_LT(Vector3::Distance(foe->transform()->position(), {0, 0, 35}), 1.5f) << "on the enemy's defend line";
  EXPECT_NEAR(foe->transform()->eulerAngles().y, 180, 1.0f) << "facing the player's side";

  const SceneLoadResult unnamed = loader.LoadSceneText(R"({"objects": [{"name": "Archers", "components": [
      {"type": "SoldierSpawnInfo", "fields": {"eliteTemplate": {"template": "soldiers/player_archer"}}}]}]})",
                                                       "scenes/elite.json");
  ASSERT_EQ(unnamed.errors.size(), 1u) << "an elite template must say so in its name";
  EXPECT_NE(unnamed.errors[0].find("containing \"elite\""), std::string::npos) << unnamed.errors[0];
}

// Twenty soldiers of a kind on a defend line as long as the level's: each walks in from the
// barrack, off to one side behind the line, and stands on its own slot; the slots leave every body
// room. A line too short for twenty bodies side by side takes them in ranks behind it.
TEST_F(SpawningTest, TwentySoldiersALineStandOnTheirSlots) {
  SceneLoader loader{world, std::string(BF_SOURCE_DIR) + "/assets"};
  constexpr float kOnSlot = 0.5f;
  struct Case {
    const char* soldier;
    bool enemy;
    float length;  // of the line
  } cases[] = {
      {"player_swordsman", false, 16}, {"player_archer", false, 14},  {"player_horseman", false, 16},
      {"player_tank", false, 14},      {"enemy_swordsman", true, 16}, {"player_swordsman", false, 20},
  };
  int place = 0;
  for (const Case& k : cases) {
    const std::string what = std::string(k.soldier) + " on " + std::to_string(static_cast<int>(k.length)) + " m";
    SCOPED_TRACE(what);
    std::vector<std::string> errors;
    GameObject* t = loader.Template(std::string("soldiers/") + k.soldier, &errors);
    ASSERT_TRUE(t);
    for (const std::string& e : errors) ADD_FAILURE() << e;
    // The line across the field; the barrack's door 14 m behind it, 6 m off its middle.
    const float x = -50.0f + static_cast<float>(place++) * 20;
    // Each side's rear is the side its barrack is on: +Z for the enemy, -Z for the player.
    // Multiplying a z value by this gives the distance behind the line, whichever side is tested.
    const float behind = k.enemy ? 1.0f : -1.0f;
    GameObject* go = world.CreateDetached("Barrack");
    auto* s = go->AddComponent<SoldierSpawnInfo>();
    s->npcType = NPCType::Swordsman;
    s->isEnemy = k.enemy;
    s->soldierTemplate = TemplateRef{k.soldier, t};
    GameObject* door = world.CreateDetached("SpawnPoint", go);
    door->transform()->SetPosition({x + 6, 0, 14 * behind});
    s->spawnPoint = door;
    GameObject* line = world.CreateDetached("DefendLine", go);
    GameObject* path = world.CreateDetached("Path", line);
    path->transform()->SetPosition({x, 0, 0});
    // The enemy's path is turned round, so that ranks laid out behind the path fall towards +Z,
    // where its barrack stands.
    if (k.enemy) path->transform()->SetRotation(Quaternion::Euler(0, 180, 0));
    auto* curve = path->AddComponent<BezierCurve>();
    curve->points = {{-k.length / 2, 0, 0}, {0, 0, 0}, {k.length / 2, 0, 0}};
    s->defendLine = line;
    world.Spawn(go);
    world.Step(kFrame);
    // Calls SpawnNPC directly without the AISpawner routine, so owned counts and intervals play no
    // part. Twenty calls hand out each slot exactly once.
    for (int i = 0; i < NPCController::kSlotCount; ++i) {
      ASSERT_TRUE(s->SpawnNPC(1, 20));
      Run(1.5f);
    }
    Run(25);

    float body = 0, worst = 0, sum = 0, behindMost = 0;
    std::vector<Vector3> slots;
    for (const Ref<NPCController>& c : s->list) {
      // The agent's diameter. All soldiers of a case share a template, so the value left by the
      // last one serves for the overlap check below.
      body = 2 * c->GetComponent<NavMeshAgent>()->radius;
      const Vector3 slot = c->SlotOnPath(curve);
      const float off = Vector3::Distance(c->transform()->position(), slot);
      EXPECT_LT(off, kOnSlot) << "slot " << c->posIndex;
      worst = std::max(worst, off);
      sum += off;
      behindMost = std::max(behindMost, slot.z * behind);
      EXPECT_GE(slot.z * behind, -1e-3f) << "slot " << c->posIndex << " stands in front of the line";
      slots.push_back(slot);
    }
    for (size_t i = 0; i < slots.size(); ++i)
      for (size_t j = i + 1; j < slots.size(); ++j)
        EXPECT_GE(Vector3::Distance(slots[i], slots[j]), body) << "slots " << i << " and " << j << " overlap";
    // The list is in the order of spawning, so its first entry is the soldier that drew slot 0.
    EXPECT_LT(Vector3::Distance(slots[0], {x, 0, 0}), 1e-3f) << "slot 0 is the middle of the line";
    std::printf("formation %-28s settled %.2f m from the slot at worst, %.2f m on average; %.1f m deep\n", what.c_str(),
                worst, sum / static_cast<float>(slots.size()), behindMost);
    world.Destroy(go);
    // Soldiers are objects separate from their spawner and have to be removed as well, or they
    // would stay on the field during the next case.
    for (const Ref<NPCController>& c : s->list) world.Destroy(c->gameObject());
    world.Step(kFrame);
  }
}
