/*
 * Drives the battle director through whole scenarios in a simulated world and checks what it
 * decides: when a wave starts, who attacks whom, who is called up and what happens on victory,
 * freeze and homecoming. The Battle fixture builds a small battlefield, wires it to an AIManager
 * and steps the world once so that the components start. Tests then add soldiers to the spawners'
 * lists and either advance time with Run or call Tick directly to get a single pass with no time
 * elapsed. Results are read from soldiers' states, from the aims kept by TestAttack, from agents'
 * destinations and from one shared log of events, messages and feedback. Player forces sit at low
 * z and enemy forces at high z, and the distances in the tests rest on that layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "battle/AIManager.h"
#include "battle/AISpawner.h"
#include "battle/BattleConsole.h"
#include "battle/FighterSpawnInfo.h"
#include "battle/IAttack.h"
#include "battle/NPCController.h"
#include "battle/NavmeshMovement.h"
#include "battle/SoldierSpawnInfo.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/Layer.h"
#include "core/NPCLife.h"
#include "core/PPController.h"
#include "feedback_recorder.h"
#include "platform/base/kv_store.h"
#include "platform/base/random.h"
#include "platform/console/console.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/group.h"
#include "ui/RewardCoinPopup.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using test::kFrame;

// Remembers the orders a soldier was given.
class TestAttack : public IAttack {
 public:
  // The newest aim is last, so back() gives the order of the latest pass while earlier passes stay
  // available for comparison.
  std::vector<Vector3> orders;
  int disables = 0;
  void DoAttack(Vector3 position) override { orders.push_back(position); }
  // Counted rather than flagged, so a test can tell one stop per order from several.
  void DisableAttack() override { ++disables; }
};

// A building's health with nothing happening at its fall.
class BuildingLife : public ALife {
 protected:
  void OnHealthChange() override {}
};

// The object a spawner refers to is the parent; the curve sits on a child of it, so the line's z
// comes from the child's position.
struct Line {
  GameObject* go = nullptr;
  BezierCurve* path = nullptr;
};

// Holds raw pointers into the world for the length of one test. Soldiers reach the director
// through the spawners' lists, so a test that clears those lists takes the soldiers out of the
// battle although their objects stay in the world.
class Battle : public test::WorldFixture {
 protected:
  void SetUp() override {
    // A fixed seed makes random outcomes, such as the shuffle counts, the same on each run.
    GlobalRandom().InitState(7);
    store.SetInt("LevelNo", 1);
    feedback.Attach(world);
    // The events are static and identify a handler by owner and id, so the three handlers use ids
    // 0, 1 and 2, which TearDown removes again.
    EventsController::OnWaveStartEvent.Subscribe(this, 0, [this] { log.push_back("wave start"); });
    EventsController::OnRewardUnitPopupEvent.Subscribe(this, 1, [this] {
      log.push_back("free unit");
      // The countdown is read inside the handler, at the moment of the event; read after the step
      // it could already be lower. The director pointer is still null while subscribing and is
      // filled in at the end of SetUp.
      freeUnitAt = director->CountdownValue();
    });
    EventsController::OnSendMsgEvent.Subscribe(this, 2, [this](const std::string& msg, int type) {
      log.push_back("msg " + msg + " " + std::to_string(type));
    });

    GameObject* ground = world.CreateDetached("Ground");
    ground->AddComponent<NavMeshSurface>()->areas.push_back({{0, 0, 0}, {400, 0, 400}, 0, false, true});
    world.Spawn(ground);

    // Player's spawners: swordsmen, archers, jets; the enemy's indexed by kind.
    for (NPCType t : {NPCType::Swordsman, NPCType::Archer, NPCType::Fighter})
      npcSpawners.push_back(Spawner("Player" + std::string(EnumName(t)), t, false, -5, 60));
    // The index equals the kind's numeric value, which lets tests pick an enemy spawner by kind;
    // index 4 is the jets' spawner.
    for (int k = 0; k < kNPCTypeCount; ++k) {
      const NPCType t = static_cast<NPCType>(k);
      const std::string name = "Enemy" + std::to_string(k);
      // Enemy jets need the derived spawner because it also keeps the jets still flying in, apart
      // from the list of those that have landed.
      enemySpawners.push_back(t == NPCType::Fighter ? Spawner<FighterSpawnInfo>(name, t, true, 35, -5)
                                                    : Spawner(name, t, true, 35, -5));
    }

    GameObject* ui = world.CreateDetached("AttackUI");
    panel = ui->AddComponent<UIGroup>();
    timerText = world.CreateDetached("Timer", ui)->AddComponent<Text>();
    world.Spawn(ui);

    playerHall = Building("PlayerTownHall", {0, 0, -45});
    // Gives x of -20, 0 and 20, all at z -20, between the player's hall at -45 and the defend line
    // at -5.
    for (int i = 0; i < 3; ++i)
      playerDefences.push_back(Building("PlayerDefence" + std::to_string(i), {-20.0f + 20 * i, 0, -20}));
    enemyHall = Building("EnemyTownHall", {0, 0, 85});
    GameObject* base = world.CreateDetached("EnemyBase");
    // Eight children stand at x -30 to 40 in steps of 10. The first two carry health and serve as
    // the enemy's defences; the others have none and are switched on and off by level.
    for (int i = 0; i < 8; ++i) {
      GameObject* part = world.CreateDetached("Part" + std::to_string(i), base);
      part->transform()->SetPosition({-30.0f + 10 * i, 0, 60});
      if (i < 2) part->AddComponent<BuildingLife>()->health = 200;
      parts.push_back(part);
    }
    world.Spawn(base);

    GameObject* host = world.CreateDetached("Director");
    spawner = host->AddComponent<AISpawner>();
    director = host->AddComponent<AIManager>();
    // References are wired before the host is spawned and stepped, so the director finds them when
    // it starts.
    director->attackUI = panel;
    director->attackTimer = timerText;
    director->playerTownHall = playerHall;
    director->enemyTownHall = enemyHall;
    for (GameObject* d : playerDefences) director->playerBasePos.emplace_back(d);
    director->enemyBase = base;
    for (SoldierSpawnInfo* s : npcSpawners) director->npcDataList.emplace_back(s);
    // Spawner order matters: passes walk the lists in this order, which fixes who is the first
    // opponent and who is paired with whom.
    for (SoldierSpawnInfo* s : enemySpawners) director->enemyDataList.emplace_back(s);
    world.Spawn(host);
    world.Step(kFrame);  // starts, and builds the surface
  }

  // The handlers capture this fixture while the events outlive it, so leaving one subscribed would
  // make a later test call into a destroyed object.
  void TearDown() override {
    // Tries each id on each event, which spares matching ids to events here.
    for (std::uintptr_t id : {0, 1, 2}) {
      EventsController::OnWaveStartEvent.Unsubscribe(this, id);
      EventsController::OnRewardUnitPopupEvent.Unsubscribe(this, id);
      EventsController::OnSendMsgEvent.Unsubscribe(this, id);
    }
    // A static flag that the homecoming test sets; left on, it would hold back the countdown in
    // later tests.
    RewardCoinPopup::HasShownReward = false;
    SetStore(nullptr);
  }

  Line MakeLine(const std::string& name, float z) {
    Line l;
    l.go = world.CreateDetached(name);
    GameObject* child = world.CreateDetached("Path", l.go);
    child->transform()->SetPosition({0, 0, z});
    l.path = child->AddComponent<BezierCurve>();
    // Points are relative to the child, so the line runs along x from -10 to 10 at the z given to
    // it.
    l.path->points = {{-10, 0, 0}, {10, 0, 0}};  // 20 long: one unit per slot step
    world.Spawn(l.go);
    return l;
  }

  // S must derive from SoldierSpawnInfo. The base pointer is returned so that both kinds fit in
  // one vector; a test needing the jets' extra list casts back down.
  template <class S = SoldierSpawnInfo>
  SoldierSpawnInfo* Spawner(const std::string& name, NPCType type, bool enemy, float defendZ, float attackZ) {
    GameObject* go = world.CreateDetached(name);
    auto* s = go->AddComponent<S>();
    s->isEnemy = enemy;
    s->npcType = type;
    s->defendLine = MakeLine(name + "Defend", defendZ).go;
    s->attackLine = MakeLine(name + "Attack", attackZ).go;
    world.Spawn(go);
    return s;
  }

  GameObject* Building(const std::string& name, Vector3 at) {
    GameObject* go = world.CreateDetached(name);
    go->transform()->SetPosition(at);
    // More than the 200 of the enemy's defences, yet still below the 1000 damage tests use to
    // bring a building down in one blow.
    go->AddComponent<BuildingLife>()->health = 300;
    world.Spawn(go);
    return go;
  }

  // A soldier built the way a spawner leaves it, standing still where it is put.
  NPCController* Soldier(SoldierSpawnInfo* from, Vector3 at, NPCState state, int slot = 0) {
    // The components go on before Spawn, while spawner, slot and state are written after it, so
    // nothing the spawn itself runs can replace them.
    GameObject* go = world.CreateDetached("Soldier");
    go->SetLayer(from->isEnemy ? Layer::Enemy : Layer::Player);
    go->transform()->SetPosition(at);
    auto* agent = go->AddComponent<NavMeshAgent>();
    agent->speed = 0;  // positions stay put, so distances and aims are the test's own
    // Low enough that the tests' blows of 100 kill at once.
    go->AddComponent<NPCLife>()->health = 40;
    go->AddComponent<NavmeshMovement>();
    go->AddComponent<TestAttack>();
    auto* c = go->AddComponent<NPCController>();
    c->npcType = from->npcType;
    world.Spawn(go);
    c->spawnInfo = from;
    c->posIndex = slot;
    c->state = state;
    // Joining the list is what makes the soldier visible to the director's passes; the order of
    // calls to this helper is therefore the order within the list.
    from->list.emplace_back(c);
    return c;
  }

  static TestAttack& Orders(NPCController* c) { return *c->GetComponent<TestAttack>(); }
  // With a speed of 0 the agent keeps its destination without getting there, so the last move
  // order can be read at leisure.
  static Vector3 Destination(NPCController* c) { return c->GetComponent<NavMeshAgent>()->destination(); }
  static ALife* LifeOf(GameObject* go) { return go->GetComponent<ALife>(); }

  void Run(float seconds, float frame = kFrame) {
    // The loop stops 0.0001 s early so that rounding in the summed time does not add a step;
    // Run(kFrame) is thus a single step. Other lengths may overshoot by less than one frame.
    const float end = world.time().time + seconds;
    while (world.time().time < end - 1e-4f) world.Step(frame);
  }
  // Steps until the countdown shows the text, or gives up after limit seconds.
  bool RunUntilText(const std::string& text, float limit = 70) {
    // The text is compared after each step and must match exactly. Since it changes every 0.1 s,
    // the frame has to be shorter than that, or the wanted value could be jumped over.
    const float end = world.time().time + limit;
    while (world.time().time < end) {
      world.Step(kFrame);
      if (timerText->text == text) return true;
    }
    // Callers wrap this in ASSERT_TRUE, because the checks after it make sense only at that moment
    // of the countdown.
    return false;
  }
  int Count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }
  int CountPrefix(const std::string& prefix) const {
    // Searching backwards from position 0 can match at the very start only, so this is a
    // starts-with test.
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }

  // Declared before the recorder, which is handed a reference to it and writes into it, so the log
  // is built first and destroyed last.
  std::vector<std::string> log;  // events, messages and feedback, in order
  FeedbackRecorder feedback{log};
  // Stays -1 until the free unit event is raised, which fails the lower bound checked on it.
  float freeUnitAt = -1;
  std::vector<SoldierSpawnInfo*> npcSpawners;    // swordsmen, archers, jets
  std::vector<SoldierSpawnInfo*> enemySpawners;  // by kind
  UIGroup* panel = nullptr;
  Text* timerText = nullptr;
  GameObject* playerHall = nullptr;
  std::vector<GameObject*> playerDefences;
  GameObject* enemyHall = nullptr;
  std::vector<GameObject*> parts;
  AISpawner* spawner = nullptr;
  AIManager* director = nullptr;
};

// Turns a slot's fraction of the line into a world position: a fraction of 0.5 gives x = -10 + 20
// * 0.5 = 0. It has to agree with the ends of the curve set in MakeLine.
Vector3 Slot(float lineZ, int slot) { return {-10 + 20 * NPCController::points[slot], 0, lineZ}; }

// The default tolerance suits exact aims. Aims at buildings are scattered by up to 4 units, so
// those checks pass 4.001 instead.
void ExpectNear(const Vector3& got, const Vector3& want, const std::string& what, float tolerance = 0.01f) {
  EXPECT_LT(Vector3::Distance(got, want), tolerance)
      << what << ": got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x << ", " << want.y << ", "
      << want.z << ")";
}

}  // namespace

// ---------------------------------------------------------------- the director

TEST_F(Battle, CountdownLastsSixtySecondsWhateverWasAskedAndSendsEveryoneToTheAttackLines) {
  NPCController* resting = Soldier(npcSpawners[0], {0, 0, -5}, NPCState::Ready, 0);
  NPCController* answering = Soldier(npcSpawners[0], {1, 0, -5}, NPCState::Ready, 1);
  NPCController* enemy = Soldier(enemySpawners[0], {0, 0, 35}, NPCState::Ready, 2);
  EXPECT_EQ(panel->alpha, 0);

  const float start = world.time().time;
  // Asks for 180 on purpose: the text that follows starts at 60.0.
  director->StartAttackIn(180);
  EXPECT_TRUE(director->waveTimerStarted);
  EXPECT_EQ(Count("wave start"), 1);
  Run(0.9f);
  EXPECT_EQ(timerText->text, "") << "the countdown waits a second before it shows";
  ASSERT_TRUE(RunUntilText("Next Wave : 60.0", 0.5f));
  Run(0.5f);
  EXPECT_FLOAT_EQ(panel->alpha, 1) << "the panel fades in over 0.3 s after the first second";

  // A second request, whatever its length, neither restarts nor lengthens it.
  director->StartAttackIn(60);
  EXPECT_EQ(Count("wave start"), 1);
  ASSERT_TRUE(RunUntilText("Next Wave : 30.0"));
  // One second of delay plus 30 counted down makes 31. The text turns to 30.0 as soon as the value
  // drops below 30.05, about 0.05 s early, which the 0.1 tolerance covers.
  EXPECT_NEAR(world.time().time - start, 31, 0.1f);
  ASSERT_TRUE(RunUntilText("Next Wave : 20.0"));
  // Done with 20 seconds left, so this soldier is busy answering the player when the wave starts
  // and must still join the attack.
  answering->AttackedByPlayer(playerHall->transform());
  ASSERT_TRUE(RunUntilText("Next Wave : 0.0"));
  EXPECT_NEAR(world.time().time - start, 61, 0.1f);
  EXPECT_EQ(CountPrefix("free unit"), 1);
  EXPECT_LT(freeUnitAt, 11) << "on the first update below 11";
  EXPECT_GT(freeUnitAt, 10.9f);
  // The text already reads 0.0 from just under 0.05 s before the end, so the attack has not begun
  // yet; the next 0.2 s carry the countdown past zero.
  EXPECT_FALSE(director->startAttacking);

  Run(0.2f);
  EXPECT_TRUE(director->startAttacking);
  EXPECT_FALSE(director->waveTimerStarted);
  EXPECT_EQ(timerText->text, "");
  EXPECT_EQ(Count("msg Wave Started! Attack The Enemy! 0"), 1);
  EXPECT_EQ(Count("haptic medium"), 1);
  EXPECT_EQ(Count("sound battleStart"), 1);
  for (NPCController* c : {resting, answering, enemy}) EXPECT_EQ(c->state, NPCState::Attacking);
  EXPECT_TRUE(answering->isAttackedByPlayer) << "it keeps answering the player until its window ends";
  // Soldiers cannot move here, so it is the agent's destination, not the position, that shows
  // where the wave sends them.
  ExpectNear(Destination(resting), Slot(60, 0), "player slot 0 on its attack line");
  ExpectNear(Destination(enemy), Slot(-5, 2), "enemy slot 2 on its attack line");
}

TEST(CountdownText, OneDecimalHalvesAwayFromZeroInThePlayersCulture) {
  struct Case {
    float value;
    const char* text;
  };
  // 42.25 is exact in binary and so a true half: it must go up to 42.3, where rounding halves to
  // even would give 42.2. 9.96 checks the carry into a new digit.
  for (Case c : {Case{60, "Next Wave : 60.0"}, Case{42.25f, "Next Wave : 42.3"}, Case{0.04f, "Next Wave : 0.0"},
                 Case{9.96f, "Next Wave : 10.0"}, Case{0, "Next Wave : 0.0"}})
    EXPECT_EQ(AIManager::CountdownText(c.value), c.text) << c.value;
  // The culture is shared by the whole process, so its separator is saved and put back; left as a
  // comma, it would break the other tests that wait for texts with a point.
  const std::string point = Helper::Culture().decimalSeparator;
  Helper::Culture().decimalSeparator = ",";
  EXPECT_EQ(AIManager::CountdownText(25.3f), "Next Wave : 25,3");
  Helper::Culture().decimalSeparator = point;
}

TEST_F(Battle, FreeUnitEventOncePerCountdown) {
  // Coarse frames: the ten-seconds moment is still met once, not skipped or repeated.
  director->StartAttackIn(60);
  // 62 seconds cover the one second of delay and the 60 of the countdown. The second countdown
  // shows that the event is armed again and not spent for good.
  Run(62, 0.1f);
  EXPECT_EQ(CountPrefix("free unit"), 1);
  director->StartAttackIn(60);
  Run(62, 0.1f);
  EXPECT_EQ(CountPrefix("free unit"), 2);
  EXPECT_EQ(Count("wave start"), 2);
}

TEST_F(Battle, FreezeHoldsTheCountdownUntilTheRevive) {
  NPCController* dying = Soldier(npcSpawners[0], {0, 0, -5}, NPCState::Ready);
  director->StartAttackIn(60);
  ASSERT_TRUE(RunUntilText("Next Wave : 25.3"));
  // Kept so that the remaining time can be measured from the freeze and not from the clock, which
  // runs on.
  const float left = director->CountdownValue();
  EventsController::RaisePlayerTowerFallEvent();
  // The character and the town hall may both fall before the revive: still one freeze.
  EventsController::RaisePlayerTowerFallEvent();
  // The body serves as a probe: a pass would remove it from the list, so its staying there shows
  // that no pass ran during the ten seconds.
  dying->life->TakeDamage(100);
  Run(10);
  EXPECT_EQ(timerText->text, "Next Wave : 25.3");
  EXPECT_EQ(npcSpawners[0]->list.size(), 1u) << "no tick runs while frozen";

  EventsController::RaisePlayerReviveEvent();
  Run(kFrame);
  EXPECT_TRUE(npcSpawners[0]->list.empty()) << "the tick starts again with a pass at once";
  // About one second should remain after this, less the single frame already run. Had the ten
  // frozen seconds counted, the wave would have started by now; the following 1.2 s carry it past
  // zero.
  Run(left - 1);
  EXPECT_TRUE(director->waveTimerStarted);
  Run(1.2f);
  EXPECT_FALSE(director->waveTimerStarted);
  EXPECT_TRUE(director->startAttacking);
}

TEST_F(Battle, VictoryKillsTheEnemyArmyTwoSecondsLaterAndSendsThePlayersHome) {
  NPCController* mine = Soldier(npcSpawners[0], {0, 0, 50}, NPCState::Attacking, 3);
  NPCController* foe = Soldier(enemySpawners[0], {0, 0, 55}, NPCState::Attacking);
  NPCController* resting = Soldier(enemySpawners[1], {0, 0, 35}, NPCState::Ready);
  // The flag is set by hand so that passes treat the fight as on without waiting out a countdown.
  director->startAttacking = true;
  director->StartAttackIn(60);
  Run(2.1f);  // a pass has gathered the enemy's attackers
  // Two enemies are alive but the resting one is not counted among the attackers; the kill below
  // must reach it all the same.
  ASSERT_EQ(director->allEnemy.size(), 1u);

  EventsController::RaiseEnemyTownHallFallEvent();
  EXPECT_FALSE(director->startAttacking);
  EXPECT_FALSE(spawner->keepEnemySpawning);
  EXPECT_FALSE(director->attackTimerTween.IsActive()) << "no wave starts from that countdown";
  EXPECT_TRUE(director->waveTimerStarted) << "until the homecoming clears it";
  // 1.9 s and then 0.2 s bracket the two-second delay: nobody dies early, and everybody is dead at
  // 2.1 s.
  Run(1.9f);
  EXPECT_FALSE(foe->isDead);
  EXPECT_FLOAT_EQ(panel->alpha, 0);
  Run(0.2f);
  EXPECT_TRUE(foe->isDead);
  EXPECT_TRUE(resting->isDead);
  EXPECT_EQ(mine->state, NPCState::Ready);
  // Slot 3 was given at creation and is kept through the attack, so the soldier returns to its own
  // place on the line at z -5.
  ExpectNear(Destination(mine), Slot(-5, 3), "back to its defend slot");
}

TEST_F(Battle, HomecomingClearsTheEnemyLaysOutTheNextLevelAndCountsDown) {
  // Both rounds share one world, so the level rises from 1 to 2 and then to 3, and what a round
  // leaves behind must be undone at its end.
  for (bool rewardUp : {false, true}) {
    SCOPED_TRACE(rewardUp ? "reward popup up" : "no reward popup");
    log.clear();
    RewardCoinPopup::HasShownReward = rewardUp;
    NPCController* foe = Soldier(enemySpawners[2], {0, 0, 35}, NPCState::Ready);
    // A Ref becomes empty when its object is destroyed, so the removal can be checked without
    // touching a dead pointer.
    Ref<GameObject> foeObject = foe->gameObject();
    // Two jets of the enemy on their arrival flight: one still flying, one shot down on the way.
    auto* jets = static_cast<FighterSpawnInfo*>(enemySpawners[4]);
    for (int i = 0; i < 2; ++i) {
      NPCController* jet = Soldier(jets, {0, 10, 90}, NPCState::Awake);
      // Soldier() has just put the jet in the landed list; a jet on its arrival flight belongs in
      // arriving alone.
      jets->list.pop_back();
      jets->arriving.emplace_back(jet);
    }
    director->startAttacking = true;
    EventsController::RaiseEnemyTownHallFallEvent();
    Run(2.1f);
    // Shot down after the victory's kill has run at two seconds, so of the two arrivals exactly
    // one is alive at the homecoming. The count therefore goes from 4 to 1.
    jets->arriving[1]->life->TakeDamage(1000);
    store.SetInt("EnemyCount", 4);
    const int level = store.GetInt("LevelNo") + 1;

    EventsController::RaiseReachHomeEvent();
    // Written after the raise, yet the part checked below is the new level's: the base is laid out
    // 0.1 s later and reads the level then.
    store.SetInt("LevelNo", level);  // as the level's data does in the same raise
    EXPECT_TRUE(enemySpawners[2]->list.empty());
    EXPECT_TRUE(director->allEnemy.empty());
    EXPECT_EQ(store.GetInt("EnemyCount"), 1) << "the jet still flying in lands into the next level's army";
    ASSERT_TRUE(jets->arriving[0]);
    EXPECT_FALSE(jets->arriving[0]->isDead);
    // Empties the arrivals so that the next round starts with its own two jets at places 0 and 1.
    jets->arriving.clear();
    Run(kFrame);
    EXPECT_FALSE(foeObject) << "destroyed at once, not left to rot";
    // The last part shown at a level is child 2 + level, so level 2 ends with child 4, which must
    // still be off right after the raise.
    EXPECT_FALSE(parts[2 + level]->activeSelf());
    Run(0.1f);
    EXPECT_TRUE(parts[2 + level]->activeSelf()) << "the next level's part shows 0.1 s later";
    // With the steps before it this comes to a little over 1.9 s since the raise; the next 0.1 s
    // pass the two-second mark where spawning resumes.
    Run(1.8f);
    EXPECT_FALSE(spawner->keepEnemySpawning);
    Run(0.1f);
    EXPECT_TRUE(spawner->keepEnemySpawning);
    EXPECT_EQ(director->waveTimerStarted, !rewardUp);
    EXPECT_EQ(Count("wave start"), rewardUp ? 0 : 1);
    // A countdown still running would make the next round's request be ignored, so both the flag
    // and the tween are cleared.
    director->waveTimerStarted = false;
    director->attackTimerTween.Kill();
  }
}

TEST_F(Battle, EnemyBasePartsByLevel) {
  struct Case {
    int level;
    int lastOn;  // child index; children from 2 on up to it are on, the rest off
  };
  // Child 1 is off and child 0 on beforehand, so a base layout that touched either would show up
  // in the checks below.
  parts[1]->SetActive(false);
  // The last child shown is the level plus 2. Going from level 5 to 0 makes the layout switch
  // parts off again as well as on.
  for (Case c : {Case{1, 3}, Case{3, 5}, Case{5, 7}, Case{0, 2}}) {
    store.SetInt("LevelNo", c.level);
    director->SetEnemyBase();
    for (int k = 2; k < 8; ++k)
      EXPECT_EQ(parts[k]->activeSelf(), k <= c.lastOn) << "level " << c.level << " child " << k;
    EXPECT_TRUE(parts[0]->activeSelf());
    EXPECT_FALSE(parts[1]->activeSelf()) << "children 0 and 1 are never switched";
  }
}

TEST_F(Battle, ShufflePermutesTheFirstThreePlacesUniformly) {
  std::vector<Vector3> places;
  for (int i = 0; i < 3; ++i) places.push_back(parts[i]->transform()->position());
  // Sorting by x numbers the places 0 to 2 whatever order the parts stand in now, so an order such
  // as "201" says which place each part took.
  std::sort(places.begin(), places.end(), [](const Vector3& a, const Vector3& b) { return a.x < b.x; });
  const Vector3 fourth = parts[3]->transform()->position();
  std::map<std::string, int> orders;
  for (int round = 0; round < 1200; ++round) {
    director->ShuffleEnemyBase();
    std::string order;
    for (int i = 0; i < 3; ++i) {
      const Vector3 p = parts[i]->transform()->position();
      const auto at =
          std::find_if(places.begin(), places.end(), [&](const Vector3& q) { return Vector3::Distance(p, q) < 1e-3f; });
      ASSERT_NE(at, places.end()) << "a part left the three places";
      order += static_cast<char>('0' + (at - places.begin()));
    }
    ++orders[order];
  }
  EXPECT_EQ(orders.size(), 6u);
  // 1200 rounds over 6 orders give 200 each on average, with a standard deviation of about 13. A
  // bound of 150 leaves room for chance while still catching a strongly uneven shuffle.
  for (const auto& [order, n] : orders) EXPECT_GT(n, 150) << order;
  EXPECT_EQ(parts[3]->transform()->position(), fourth);
  // The shuffle moves the parts' positions, not the entries, so code that goes through the list by
  // index still meets the same parts.
  EXPECT_EQ(director->enemyBasePos[0].get(), parts[0]) << "the list keeps its order";
}

TEST_F(Battle, BlowOnAnEnemyBuildingSendsUpToTwoRestingDefenders) {
  // Raised with no soldiers at all, to show that an empty choice is handled.
  EventsController::RaisePlayerAttackTownhallEvent(playerHall->transform());  // nobody to send

  NPCController* only = Soldier(enemySpawners[1], {0, 0, 35}, NPCState::Ready);
  NPCController* busy = Soldier(enemySpawners[0], {0, 0, 36}, NPCState::Attacking);
  EventsController::RaisePlayerAttackTownhallEvent(playerHall->transform());
  EXPECT_EQ(only->state, NPCState::Override);
  EXPECT_EQ(only->playerT.get(), playerHall);
  EXPECT_EQ(busy->state, NPCState::Attacking);

  std::vector<NPCController*> many;
  for (int i = 0; i < 6; ++i) many.push_back(Soldier(enemySpawners[0], {float(i), 0, 35}, NPCState::Ready));
  EventsController::RaisePlayerAttackTownhallEvent(playerHall->transform());
  const auto answered =
      std::count_if(many.begin(), many.end(), [](NPCController* c) { return c->state == NPCState::Override; });
  // The earlier two soldiers are no longer resting, so the answer can come from these six alone;
  // one or two of them are accepted.
  EXPECT_GE(answered, 1);
  EXPECT_LE(answered, 2);
}

// ---------------------------------------------------------------- the tick

TEST_F(Battle, PassesRemoveTheFallenEvenBeforeTheFight) {
  NPCController* alive = Soldier(npcSpawners[0], {0, 0, -5}, NPCState::Ready);
  NPCController* fallen = Soldier(enemySpawners[0], {0, 0, 35}, NPCState::Attacking);
  // The blow of 1 further down takes this to -0.6, and the next pass removes the soldier.
  fallen->life->health = 0.4f;  // rounds up to 1: still standing
  director->Tick();
  EXPECT_EQ(enemySpawners[0]->list.size(), 1u);
  fallen->life->TakeDamage(1);
  director->Tick();
  EXPECT_TRUE(enemySpawners[0]->list.empty());
  EXPECT_EQ(npcSpawners[0]->list.size(), 1u);
  EXPECT_EQ(Orders(alive).disables, 0) << "no orders before the fight";
}

// Opponents form one list in spawner order, here e0 then e1. The three swordsmen take places 0, 1
// and 2, and place 2 wraps to e0. The archer comes from another spawner and begins again at place
// 0.
TEST_F(Battle, AttackersTakeTheOpponentsInTurnWithACursorPerSpawner) {
  director->startAttacking = true;
  std::vector<NPCController*> swords;
  for (int i = 0; i < 3; ++i) swords.push_back(Soldier(npcSpawners[0], {float(i), 0, 20}, NPCState::Attacking));
  NPCController* archer = Soldier(npcSpawners[1], {5, 0, 20}, NPCState::Attacking);
  NPCController* resting = Soldier(npcSpawners[0], {9, 0, -5}, NPCState::Ready);
  NPCController* e0 = Soldier(enemySpawners[0], {0, 0, 30}, NPCState::Attacking);
  NPCController* e1 = Soldier(enemySpawners[2], {4, 0, 30}, NPCState::Attacking);
  director->Tick();
  ExpectNear(Orders(swords[0]).orders.back(), e0->transform()->position(), "first");
  ExpectNear(Orders(swords[1]).orders.back(), e1->transform()->position(), "second");
  ExpectNear(Orders(swords[2]).orders.back(), e0->transform()->position(), "third wraps");
  ExpectNear(Orders(archer).orders.back(), e0->transform()->position(), "a new spawner starts at the first");
  ExpectNear(Orders(e0).orders.back(), swords[0]->transform()->position(), "the enemy too");
  ExpectNear(Orders(e1).orders.back(), swords[0]->transform()->position(), "each enemy spawner from the first");
  EXPECT_TRUE(Orders(resting).orders.empty());
  // The stop comes with the first order too, even though no attack was running before it.
  EXPECT_EQ(Orders(swords[0]).disables, 1) << "the old attack stops before the new order";
}

TEST_F(Battle, JetsGoForJetsAndOnlyJetsAndArchersReachThem) {
  director->startAttacking = true;
  NPCController* enemySword = Soldier(enemySpawners[0], {0, 0, 30}, NPCState::Attacking);
  NPCController* enemyJet = Soldier(enemySpawners[4], {10, 0, 30}, NPCState::Attacking);
  NPCController* jet = Soldier(npcSpawners[2], {0, 0, 20}, NPCState::Attacking);
  NPCController* sword = Soldier(npcSpawners[0], {0, 0, 20}, NPCState::Attacking);
  NPCController* sword2 = Soldier(npcSpawners[0], {1, 0, 20}, NPCState::Attacking);
  NPCController* sword3 = Soldier(npcSpawners[0], {2, 0, 20}, NPCState::Attacking);
  director->Tick();
  ExpectNear(Orders(jet).orders.back(), enemyJet->transform()->position() + Vector3(0, 5, 0),
             "jet aims 5 above the jet");
  // The opponents are the swordsman at place 0 and the jet at place 1, so the first player
  // swordsman gets a target he can reach.
  ExpectNear(Orders(sword).orders.back(), enemySword->transform()->position(), "cursor 0");
  // Cursor 1 falls on the jet: this swordsman takes the building and the cursor stays.
  const Vector3 building = parts[0]->transform()->position();
  EXPECT_LE(Vector3::Distance(Orders(sword2).orders.back(), building), 4.001f);
  // If the cursor had moved on past the jet, it would have wrapped to place 0 and sent this
  // soldier to the enemy swordsman instead.
  ExpectNear(Orders(sword3).orders.back(), building, "the next one meets the same jet", 4.001f);

  NPCController* archer = Soldier(npcSpawners[1], {0, 0, 20}, NPCState::Attacking);
  // With the swordsman dead, the next pass leaves the jet as the sole opponent, so the archer's
  // aim can only be the jet.
  enemySword->life->TakeDamage(100);
  director->Tick();
  ExpectNear(Orders(archer).orders.back(), enemyJet->transform()->position() + Vector3(0, 5, 0),
             "archer shoots the jet");
}

TEST_F(Battle, WithoutOpponentsAttackersTakeTheBuildingsInOrderAndAimTheSameEachPass) {
  director->startAttacking = true;
  std::vector<NPCController*> army;
  // Six attackers are enough to keep the next countdown from starting; with a countdown running
  // they would retreat instead of assaulting.
  for (int i = 0; i < 6; ++i) army.push_back(Soldier(npcSpawners[0], {float(i), 0, 20}, NPCState::Attacking, i));
  struct Case {
    const char* what;
    GameObject* target;
  };
  const Case cases[] = {{"first defence", parts[0]}, {"second defence", parts[1]}, {"town hall", enemyHall}};
  for (const Case& c : cases) {
    director->Tick();
    std::vector<Vector3> first;
    for (NPCController* s : army) {
      EXPECT_LE(Vector3::Distance(Orders(s).orders.back(), c.target->transform()->position()), 4.001f) << c.what;
      first.push_back(Orders(s).orders.back());
    }
    EXPECT_NE(first[0], first[1]) << "each soldier its own point";
    director->Tick();
    // Compared for exact equality: the scatter is drawn again in each pass, but from the same
    // seed, so a soldier's aim does not jitter between passes.
    for (size_t i = 0; i < army.size(); ++i) EXPECT_EQ(Orders(army[i]).orders.back(), first[i]) << c.what;
    EXPECT_FALSE(director->waveTimerStarted) << "six attackers: the attack goes on";
    // Brings down the current target, so the next case must find the following building in the
    // order.
    LifeOf(c.target)->TakeDamage(1000);
  }
  // Everything fallen: back to the defend line, still attacking.
  director->Tick();
  ExpectNear(Destination(army[2]), Slot(-5, 2), "retreat");
  EXPECT_EQ(army[2]->state, NPCState::Attacking);
}

// A defence whose slot is not unlocked yet stands out of the level, whatever health it was given.
TEST_F(Battle, EnemyAttackersPassOverAHiddenDefence) {
  director->startAttacking = true;
  std::vector<NPCController*> army;
  for (int i = 0; i < 6; ++i) army.push_back(Soldier(enemySpawners[0], {float(i), 0, 20}, NPCState::Attacking, i));
  // Its health is still the full 300, so passing it over has to come from its being inactive.
  playerDefences[0]->SetActive(false);
  director->Tick();
  for (NPCController* s : army)
    EXPECT_LE(Vector3::Distance(Orders(s).orders.back(), playerDefences[1]->transform()->position()), 4.001f);
}

TEST_F(Battle, TheGeneratorIsReseededForThePassAndRestoredAfterIt) {
  director->startAttacking = true;
  NPCController* s = Soldier(npcSpawners[0], {0, 0, 20}, NPCState::Attacking);
  GlobalRandom().InitState(1234);
  // Moves the generator off its fresh seed, so seeding it again with 1234 after the pass would not
  // be enough; the saved state itself must come back.
  GlobalRandom().NextUInt();
  const Random::State before = GlobalRandom().GetState();
  director->Tick();
  EXPECT_EQ(GlobalRandom().GetState(), before);

  // Repeats the draw with a separate generator: a random point in the unit sphere times 4, added
  // to the first building. This is where the 4.001 tolerance of other checks comes from.
  Random zero(0);
  const Vector3 expected = parts[0]->transform()->position() + zero.InsideUnitSphere() * 4;
  ExpectNear(Orders(s).orders.back(), expected, "the first draw after seeding with 0");
}

TEST_F(Battle, CallUpsAndTheNextCountdown) {
  struct Case {
    const char* what;
    int playerAttackers;
    int enemyAttackers;
    bool countdownRunning;
    bool countdownAfter;
  };
  // Covers both sides of the limit: 4 enemy attackers bring the next countdown and 5 do not, and
  // on the player's side 3 do and 5 do not. When both sides attack there is no countdown, even
  // with two each.
  const Case cases[] = {
      {"nobody attacks", 0, 0, false, true},           {"player attack ran low", 3, 0, false, true},
      {"player attacks in force", 5, 0, false, false}, {"enemy attack ran low", 0, 4, false, true},
      {"enemy attacks in force", 0, 5, false, false},  {"both attack", 2, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one world, so the lists, the timer flag and the tween are reset; otherwise
    // soldiers or a countdown of one case would decide the next.
    for (SoldierSpawnInfo* s : npcSpawners) s->list.clear();
    for (SoldierSpawnInfo* s : enemySpawners) s->list.clear();
    director->waveTimerStarted = false;
    director->attackTimerTween.Kill();
    director->startAttacking = true;
    for (int i = 0; i < c.playerAttackers; ++i) Soldier(npcSpawners[0], {float(i), 0, 10}, NPCState::Attacking);
    for (int i = 0; i < c.enemyAttackers; ++i) Soldier(enemySpawners[0], {float(i), 0, 30}, NPCState::Attacking);
    director->Tick();
    EXPECT_EQ(director->waveTimerStarted, c.countdownAfter);
  }
}

TEST_F(Battle, DefendersAreCalledUpByListPlaceWithinFiftyUnits) {
  director->startAttacking = true;
  // Defenders are paired with attackers by place across the spawners' lists, not by nearness: d1
  // is 25 from near0 but is paired with far1, 75 away, and so stays resting. d2 is third in line
  // although it is first in its own spawner.
  NPCController* near0 = Soldier(npcSpawners[0], {0, 0, 10}, NPCState::Attacking);
  NPCController* far1 = Soldier(npcSpawners[0], {0, 0, -40}, NPCState::Attacking);
  NPCController* near2 = Soldier(npcSpawners[0], {0, 0, -14}, NPCState::Attacking);
  NPCController* d0 = Soldier(enemySpawners[0], {0, 0, 35}, NPCState::Ready);     // 25 from near0
  NPCController* d1 = Soldier(enemySpawners[0], {0, 0, 35}, NPCState::Ready);     // 75 from far1
  NPCController* d2 = Soldier(enemySpawners[1], {0, 0, 35.9f}, NPCState::Ready);  // 49.9 from near2
  NPCController* d3 = Soldier(enemySpawners[1], {0, 0, 36}, NPCState::Ready);     // no partner
  director->Tick();
  EXPECT_EQ(d0->state, NPCState::Attacking);
  EXPECT_EQ(d1->state, NPCState::Ready);
  EXPECT_EQ(d2->state, NPCState::Attacking);
  EXPECT_EQ(d3->state, NPCState::Ready);
  EXPECT_TRUE(Orders(d0).orders.empty()) << "its first order comes with the next pass";
  EXPECT_TRUE(director->waveTimerStarted) << "three attackers left: the next countdown starts";

  // While it runs, attackers without opponents fall back instead of assaulting.
  for (SoldierSpawnInfo* s : enemySpawners) s->list.clear();
  director->Tick();
  ExpectNear(Destination(near0), Slot(-5, 0), "retreat while a countdown runs");
  EXPECT_EQ(near0->state, NPCState::Attacking);
  (void)far1;
  (void)near2;
}

TEST_F(Battle, JetsAreAnsweredByTheRightKind) {
  director->startAttacking = true;
  // The enemy attacks with a jet: the player's first resting archer answers it, not the
  // swordsman paired with it.
  Soldier(enemySpawners[4], {0, 0, 0}, NPCState::Attacking);
  NPCController* sword = Soldier(npcSpawners[0], {0, 0, -5}, NPCState::Ready);
  // The archer stands about 100 units from the jet, so the fifty-unit limit of ordinary call-ups
  // does not hold for answering jets. The second archer shows that one jet calls one archer.
  NPCController* archer = Soldier(npcSpawners[1], {100, 0, -5}, NPCState::Ready);
  NPCController* archer2 = Soldier(npcSpawners[1], {101, 0, -5}, NPCState::Ready);
  director->Tick();
  EXPECT_EQ(sword->state, NPCState::Ready);
  EXPECT_EQ(archer->state, NPCState::Attacking);
  EXPECT_EQ(archer2->state, NPCState::Ready);

  // The player attacks with a jet: an enemy jet answers.
  for (SoldierSpawnInfo* s : npcSpawners) s->list.clear();
  for (SoldierSpawnInfo* s : enemySpawners) s->list.clear();
  Soldier(npcSpawners[2], {0, 0, 30}, NPCState::Attacking);
  NPCController* foe = Soldier(enemySpawners[0], {0, 0, 35}, NPCState::Ready);
  // 60 units from the player's jet, again beyond fifty, while the swordsman is 5 away and paired
  // with it; the kind decides, not the distance.
  NPCController* foeJet = Soldier(enemySpawners[4], {0, 0, 90}, NPCState::Ready);
  director->Tick();
  EXPECT_EQ(foe->state, NPCState::Ready);
  EXPECT_EQ(foeJet->state, NPCState::Attacking);
}

// ---------------------------------------------------------------- console

TEST_F(Battle, StateLineShowsLevelCountdownArmiesAndFight) {
  Console console;
  RegisterBattleCommands(console, world);
  store.SetInt("LevelNo", 2);
  Soldier(npcSpawners[0], {0, 0, -5}, NPCState::Ready);
  Soldier(npcSpawners[0], {1, 0, -5}, NPCState::Attacking);
  Soldier(npcSpawners[1], {2, 0, -5}, NPCState::Ready);
  NPCController* dead = Soldier(enemySpawners[0], {0, 0, 35}, NPCState::Attacking);
  // No pass runs between this blow and the command, so the dead soldier is still in the list and
  // is reported as Dead 1.
  dead->life->TakeDamage(100);
  ConsoleResult r = console.Execute("state");
  ASSERT_TRUE(r.ok) << r.text;
  // Without a countdown a dash stands in its place. Kinds with no soldiers, such as the player's
  // jets, are left out, and so are states that nobody is in.
  EXPECT_EQ(r.text,
            "level 2 countdown - player 3 Swordsman 2 (Ready 1 Attacking 1) Archer 1 (Ready 1) enemy 1 Swordsman 1 "
            "(Dead 1) fight off");
  director->StartAttackIn(60);
  ASSERT_TRUE(RunUntilText("Next Wave : 42.7"));
  // Freezes the countdown so that the value stays at 42.7 and the line gains the word paused.
  EventsController::RaisePlayerTowerFallEvent();
  r = console.Execute("state");
  EXPECT_NE(r.text.find(" countdown 42.7 paused "), std::string::npos) << r.text;
  EventsController::RaisePlayerReviveEvent();
}
