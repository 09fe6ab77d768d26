/*
 * Plays out the life of both sides' buildings in a stepped world: how health follows the stored
 * level, how a building sinks or breaks into pieces, and how it comes back after a revive, a
 * rebuild or the trip home. MakeSlot assembles a detached slot, the test adds optional parts such
 * as a health bar or broken pieces, and world.Spawn brings it to life. Damage and events then
 * drive it, while event handlers and the feedback recorder write into one shared log, so that a
 * test can compare the exact order of effects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/NPCController.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/NPCLife.h"
#include "core/PPController.h"
#include "core/Tag.h"
#include "economy/BaseController.h"
#include "economy/BaseUpgradePopup.h"
#include "economy/EnemyTower.h"
#include "economy/Factory.h"
#include "economy/PlayerTower.h"
#include "economy/PlayerTownHall.h"
#include "feedback_recorder.h"
#include "platform/base/kv_store.h"
#include "platform/scene/camera.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/particles.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/world.h"
#include "platform/ui/graphic.h"
#include "player/PlayerController.h"
#include "ui/UIHealth.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using test::kFrame;

// A building slot as the level has it: four stage models (the finished one with a roof child
// that shakes), an upgrade zone starting hidden, a trigger box and a solid box.
struct Slot {
  GameObject* go = nullptr;
  BaseController* base = nullptr;
  GameObject* steps[4] = {};
  GameObject* roof = nullptr;
  GameObject* zone = nullptr;
  BoxCollider* trigger = nullptr;
  BoxCollider* body = nullptr;
  Text* label = nullptr;

  GameObject* finished() const { return steps[3]; }
};

class TownHalls : public test::WorldFixture {
 protected:
  void SetUp() override {
    GlobalRandom().InitState(3);
    store.SetInt("LevelNo", 1);
    // The level's data comes first in the scene, so it hears the reach-home event before the
    // enemy base does and the rebuilt buildings take the next level's health.
    GameObject* dataHost = world.CreateDetached("Data");
    data = dataHost->AddComponent<DataManager>();
    // Enemy building health climbs evenly from 200 at level 1 to 2000 at level 20, which is (2000
    // - 200) / 19 = 94.7 a level. Cut to whole numbers, this gives the 294 at level 2 and 389 at
    // level 3 that the tests expect.
    data->maxLevel = 20;
    data->towerHealthRange = {200, 2000};
    world.Spawn(dataHost);

    feedback.Attach(world);
    EventsController::OnSendMsgEvent.Subscribe(this, 0, [this](const std::string& msg, int type) {
      log.push_back("msg " + msg + " " + std::to_string(type));
    });
    EventsController::OnPlayerTowerFallEvent.Subscribe(this, 1, [this] { log.push_back("player lost"); });
    EventsController::OnEnemyTowerFallEvent.Subscribe(this, 2, [this] { log.push_back("enemy lost"); });
    EventsController::OnBaseCreateEvent.Subscribe(this, 3,
                                                  [this](int i) { log.push_back("created " + std::to_string(i)); });
  }
  // The events and Instance pointers are static and outlive a test, while the handlers capture
  // this fixture. Left in place, they would let a later test call into a destroyed object or find
  // a manager from an old world.
  void TearDown() override {
    for (std::uintptr_t id : {0, 1, 2, 3}) {
      EventsController::OnSendMsgEvent.Unsubscribe(this, id);
      EventsController::OnPlayerTowerFallEvent.Unsubscribe(this, id);
      EventsController::OnEnemyTowerFallEvent.Unsubscribe(this, id);
      EventsController::OnBaseCreateEvent.Unsubscribe(this, id);
    }
    DataManager::Instance = nullptr;
    Factory::Instance = nullptr;
    SetStore(nullptr);
  }

  // Builds a slot whose health component is added by addHealth; finished when stored bricks
  // reach need. Everything is in place before creation, as the scene loader does it.
  template <class Life>
  Slot MakeSlot(const std::string& name, BaseType type, int need, bool enemy, Life** life, Vector3 at = {}) {
    Slot s;
    s.go = world.CreateDetached(name);
    s.go->transform()->SetPosition(at);
    s.base = s.go->AddComponent<BaseController>();
    s.base->baseType = type;
    s.base->brickToUpgrade = need;
    s.base->isEnemy = enemy;
    s.trigger = s.go->AddComponent<BoxCollider>();
    s.trigger->isTrigger = true;
    s.trigger->size = {3, 3, 3};
    s.body = s.go->AddComponent<BoxCollider>();
    // The obstacle starts disabled, so a test that finds it enabled knows that the finished
    // building switched it on.
    s.go->AddComponent<NavMeshObstacle>()->SetEnabled(false);
    for (int i = 0; i < 4; ++i) {
      s.steps[i] = world.CreateDetached("Stage " + std::to_string(i), s.go);
      s.base->steps.emplace_back(s.steps[i]);
    }
    s.roof = world.CreateDetached("Roof", s.finished());
    s.roof->transform()->SetLocalPosition({0, 2, 0});
    s.zone = world.CreateDetached("Upgrade", s.go);
    s.zone->AddComponent<BaseUpgradePopup>();
    s.zone->SetActive(false);
    GameObject* labelGo = world.CreateDetached("Label", s.go);
    s.label = labelGo->AddComponent<Text>();
    s.base->label = s.label;
    s.go->SetLayer(Layer::Objects);
    *life = s.go->AddComponent<Life>();
    return s;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kFrame);
  }
  // Counts 60 frames to the second, so 0.2 s is 12 frames. Adding 0.5 before the cut rounds to the
  // nearest frame, so that a product just under a whole number does not lose one.
  void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }
  bool Logged(const std::string& line) const {
    for (const auto& l : log)
      if (l == line) return true;
    return false;
  }
  // A fallen building keeps its two boxes but has their centres moved far off. Both must have
  // moved: a box left behind could still be touched or hit. MakeSlot leaves the centres at zero,
  // which is what Home compares with.
  static bool Away(const Slot& s) {
    return s.trigger->center == BuildingFall::kAwayCentre && s.body->center == BuildingFall::kAwayCentre;
  }
  static bool Home(const Slot& s) { return s.trigger->center == Vector3::zero() && s.body->center == Vector3::zero(); }

  std::vector<std::string> log;  // events, messages and feedback, in order
  FeedbackRecorder feedback{log};
  DataManager* data = nullptr;
};

}  // namespace

// The hall has 100 health plus 50 per level and the tower 40 plus 20 per level, with no cap in the
// tested range: level 7 gives 450 and 180, level 40 gives 2100 and 840.
TEST_F(TownHalls, HealthFollowsTheTownHallLevelAndEveryLevelUpHealsToTheNewMaximum) {
  struct Case {
    int level, hall, tower;
  } cases[] = {{0, 100, 40}, {1, 150, 60}, {2, 200, 80}, {7, 450, 180}, {40, 2100, 840}};
  for (const Case& c : cases) {
    store.SetInt("PlayerTownHallLevel", c.level);
    EXPECT_EQ(PlayerTownHall::TownHallHealth(), c.hall) << "level " << c.level;
    EXPECT_EQ(PlayerTower::TowerHealth(), c.tower) << "level " << c.level;
  }

  store.SetInt("PlayerTownHallLevel", 0);
  store.SetInt("PlayerTownHall", 5);
  store.SetInt("WatchTower", 5);
  PlayerTownHall* hall = nullptr;
  PlayerTower* tower = nullptr;
  Slot h = MakeSlot("TownHall", BaseType::PlayerTownHall, 5, false, &hall);
  Slot t = MakeSlot("Tower", BaseType::WatchTower, 5, false, &tower, {10, 0, 0});
  world.Spawn(h.go);
  world.Spawn(t.go);
  Frames(1);
  EXPECT_EQ(hall->Health(), 100);
  EXPECT_EQ(tower->Health(), 40);
  EXPECT_EQ(tower->MaxHealth(), 40);
  // The damage leaves 70 and 15, so the later 150 and 60 prove a full heal. Adding just the growth
  // in maximum would give 120 and 35.
  hall->TakeDamage(30);
  tower->TakeDamage(25);

  store.SetInt("PlayerTownHallLevel", 1);
  EventsController::RaiseTownHallLevelUpEvent();
  EXPECT_EQ(hall->Health(), 150);
  EXPECT_EQ(hall->MaxHealth(), 150);
  EXPECT_EQ(tower->Health(), 60) << "a standing tower is healed to its new maximum";
  EXPECT_EQ(tower->MaxHealth(), 60);
}

TEST_F(TownHalls, TheTownHallSinksForFourSecondsAndOnlyThenLosesTheLevel) {
  store.SetInt("PlayerTownHall", 5);
  GameObject* camHost = world.CreateObject("Camera");
  camHost->tag = Tag::MainCamera;
  camHost->AddComponent<Camera>();
  PlayerTownHall* hall = nullptr;
  Slot h = MakeSlot("TownHall", BaseType::PlayerTownHall, 5, false, &hall);
  GameObject* fx = world.CreateDetached("Dust", h.go);
  auto* dust = fx->AddComponent<ParticleSystem>();
  // With playOnAwake off, dust seen after the blow can only come from the fall.
  dust->playOnAwake = false;
  hall->fallParticle = dust;
  world.Spawn(h.go);
  Frames(1);
  ASSERT_EQ(h.go->layer(), Layer::Player);

  // The first blow leaves 40 of 100 and must log nothing; the second goes past zero and starts the
  // fall within the call, before a frame is stepped.
  hall->TakeDamage(60);
  EXPECT_TRUE(log.empty());
  hall->TakeDamage(60);
  EXPECT_EQ(log,
            (std::vector<std::string>{"haptic heavy", "sound playerTowerFall", "msg Player TownHall Destroyed! -1"}));
  EXPECT_TRUE(Away(h)) << "nothing can touch or hit the hall once it falls";
  EXPECT_TRUE(dust->isEmitting());

  Seconds(2);
  EXPECT_NE(camHost->transform()->localPosition(), Vector3::zero()) << "the camera shakes with the hall";
  EXPECT_LT(h.finished()->transform()->localPosition().y, 0.0f);
  hall->TakeDamage(5);  // a late blow on the fallen hall starts no second fall
  // The waits add up to 3.4 s, 3.6 s, 3.9 s and 4.1 s after the fall. They bracket the end of the
  // dust at 3.5 s and the end of the sinking at 4 s, when the loss event goes out.
  Seconds(1.4f);
  EXPECT_TRUE(dust->isEmitting());
  Seconds(0.2f);
  EXPECT_FALSE(dust->isEmitting()) << "the dust stops 3.5 s after the fall";
  Seconds(0.3f);
  EXPECT_FALSE(Logged("player lost")) << "3.9 s after the fall";
  EXPECT_FALSE(hall->hasFallen);

  Seconds(0.2f);
  EXPECT_TRUE(hall->hasFallen);
  EXPECT_FLOAT_EQ(h.finished()->transform()->localPosition().y, BuildingFall::kSinkHeight);
  EXPECT_FALSE(h.finished()->activeSelf()) << "sunk out of sight: a roof or flag taller than the sink stays hidden";
  EXPECT_EQ(h.roof->transform()->localPosition(), Vector3(0, 2, 0)) << "the shake fades back to rest";
  EXPECT_EQ(std::count(log.begin(), log.end(), "player lost"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "haptic heavy"), 1);

  // The level changes in the store alone, with no level-up event, so 100 + 2 * 50 = 200 shows that
  // the revive itself works out the health again.
  store.SetInt("PlayerTownHallLevel", 2);
  EventsController::RaisePlayerReviveEvent();
  EXPECT_EQ(h.finished()->transform()->localPosition(), Vector3::zero());
  EXPECT_TRUE(h.finished()->activeSelf());
  EXPECT_EQ(hall->Health(), 200);
  EXPECT_TRUE(Home(h));
  hall->TakeDamage(500);  // it can fall again after the revive
  EXPECT_EQ(std::count(log.begin(), log.end(), "haptic heavy"), 2);
}

TEST_F(TownHalls, TheUpgradeZoneReturnsFourSecondsAfterTheLastHit) {
  store.SetInt("PlayerTownHall", 5);
  PlayerTownHall* hall = nullptr;
  Slot h = MakeSlot("TownHall", BaseType::PlayerTownHall, 5, false, &hall);
  world.Spawn(h.go);
  Frames(1);
  ASSERT_TRUE(h.zone->activeSelf());

  hall->TakeDamage(1);
  EXPECT_FALSE(h.zone->activeSelf());
  Seconds(3);
  EXPECT_FALSE(h.zone->activeSelf());
  // The first hit would bring the zone back at 4 s and the second, made at 3 s, at 7 s. The checks
  // come at 6.9 s and 7.1 s, so a timer left over from the first hit would show up as a zone that
  // is back too early.
  hall->TakeDamage(1);
  Seconds(3.9f);
  EXPECT_FALSE(h.zone->activeSelf()) << "the first hit's re-show was stopped by the second";
  Seconds(0.2f);
  EXPECT_TRUE(h.zone->activeSelf());
}

TEST_F(TownHalls, TheHealthBarShowsForAFinishedHallOrOneSecondAfterTheHallIsBuilt) {
  // A createdIndex of -1 means that the test raises no event. Index 0 brings up the bar of an
  // unbuilt hall after 1 s, checked at 0.9 s and 1.1 s, while index 3 leaves it hidden.
  struct Case {
    int stored, createdIndex;
    bool atStart, afterOneSecond;
  } cases[] = {{5, -1, true, true}, {0, -1, false, false}, {0, 0, false, true}, {0, 3, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("stored " + std::to_string(c.stored) + ", created " + std::to_string(c.createdIndex));
    store.SetInt("PlayerTownHall", c.stored);
    PlayerTownHall* hall = nullptr;
    Slot h = MakeSlot("TownHall", BaseType::PlayerTownHall, 5, false, &hall);
    GameObject* bar = world.CreateDetached("Bar", h.go);
    bar->SetActive(false);
    hall->healthBar = bar;
    world.Spawn(h.go);
    Frames(1);
    EXPECT_EQ(bar->activeSelf(), c.atStart);
    if (c.createdIndex >= 0) EventsController::RaiseBaseCreateEvent(c.createdIndex);
    Seconds(0.9f);
    EXPECT_EQ(bar->activeSelf(), c.atStart);
    Seconds(0.2f);
    EXPECT_EQ(bar->activeSelf(), c.afterOneSecond);
    // The hall is destroyed before the next row so that it cannot answer that row's event.
    world.Destroy(h.go);
    Frames(1);
  }
}

TEST_F(TownHalls, ABuildingWithBrokenPartsBreaksApartAndNothingElse) {
  store.SetInt("PlayerTownHall", 5);
  PlayerTownHall* hall = nullptr;
  Slot h = MakeSlot("TownHall", BaseType::PlayerTownHall, 5, false, &hall);
  GameObject* parts = world.CreateDetached("Broken", h.go);
  std::vector<Rigidbody*> bodies;
  // The pieces start kinematic, so physics leaves them in place until the break releases them. The
  // spin checked below shows that they are also thrown and not merely let go.
  for (int i = 0; i < 3; ++i) {
    GameObject* p = world.CreateDetached("Piece " + std::to_string(i), parts);
    p->transform()->SetLocalPosition({static_cast<float>(i), 1, 0});
    p->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    auto* body = p->AddComponent<Rigidbody>();
    body->isKinematic = true;
    bodies.push_back(body);
  }
  // A hidden piece is not part of the break.
  GameObject* spare = world.CreateDetached("Spare", parts);
  auto* spareBody = spare->AddComponent<Rigidbody>();
  spareBody->isKinematic = true;
  spare->SetActive(false);
  hall->brokenParts = parts;
  world.Spawn(h.go);
  Frames(1);

  hall->TakeDamage(1000);
  EXPECT_TRUE(Away(h));
  for (Rigidbody* b : bodies) {
    EXPECT_FALSE(b->isKinematic);
    EXPECT_GT(b->angularVelocity().Magnitude(), 0.0f);
  }
  EXPECT_TRUE(spareBody->isKinematic);
  // Five seconds outlast the 4 s sinking, so a loss event or a lowered model that came late would
  // still be caught.
  Seconds(5);
  EXPECT_TRUE(log.empty()) << "no pulse, sound, message or loss event";
  EXPECT_EQ(h.finished()->transform()->localPosition(), Vector3::zero());
  EXPECT_FALSE(hall->hasFallen);
}

// Takes one slot from empty to built, fallen and rebuilt. The health component exists from the
// start but stays disabled until the slot is complete, and until then neither damage nor a
// level-up may change its health of 0.
TEST_F(TownHalls, ATowerLivesOnlyOnAFinishedSlotAndFallsBackIntoAnEmptyOne) {
  store.SetInt("Rock", 50);
  PlayerTower* tower = nullptr;
  Slot t = MakeSlot("Tower", BaseType::WatchTower, 3, false, &tower);
  GameObject* widget = world.CreateDetached("Bar", t.go);
  widget->SetActive(false);
  widget->AddComponent<UIHealth>();  // found below the tower
  GameObject* brick = world.CreateDetached("Brick");
  t.base->brickTemplates.push_back(TemplateRef{"brick", brick});
  world.Spawn(t.go);
  Frames(1);

  // Unfinished: off, no health, protected, on Objects, and no walls to bump into.
  EXPECT_FALSE(t.body->enabled());
  EXPECT_TRUE(t.trigger->enabled());
  EXPECT_FALSE(tower->enabled());
  EXPECT_EQ(tower->Health(), 0);
  tower->TakeDamage(5);
  EXPECT_EQ(tower->health, 0.0f);
  EXPECT_EQ(t.go->layer(), Layer::Objects);
  EXPECT_FALSE(widget->activeSelf());
  EventsController::RaiseTownHallLevelUpEvent();
  EXPECT_EQ(tower->Health(), 0) << "an unbuilt tower hears no level-up";

  // The player pours three bricks in; the finished slot brings the tower alive.
  GameObject* player = world.CreateObject("Player");
  player->SetLayer(Layer::Player);
  player->AddComponent<SphereCollider>();
  player->AddComponent<PlayerController>();
  Seconds(1.5f);
  ASSERT_TRUE(t.base->baseComplete);
  EXPECT_TRUE(tower->enabled());
  EXPECT_TRUE(tower->isActive);
  EXPECT_EQ(tower->Health(), 40);
  EXPECT_EQ(t.go->layer(), Layer::Player);
  EXPECT_TRUE(widget->activeSelf());
  EXPECT_TRUE(t.go->GetComponent<NavMeshObstacle>()->enabled());
  EXPECT_TRUE(t.body->enabled()) << "the finished tower has walls to strike";
  EXPECT_EQ(std::count(log.begin(), log.end(), "created -1"), 1);
  // The player is switched off so that no more bricks are poured in. Otherwise the slot could
  // start filling again after the fall, and the checks for an empty one would not hold.
  player->SetActive(false);
  Frames(2);

  tower->TakeDamage(39);
  EXPECT_TRUE(tower->enabled());
  // This blow takes the last of the 40 health. Unlike the hall, a tower does not sink over time:
  // the checks below run with no frame stepped, so the slot, layer, boxes and stored bricks are
  // reset inside this call.
  tower->TakeDamage(1);
  EXPECT_FALSE(tower->enabled());
  EXPECT_FALSE(tower->isActive);
  EXPECT_EQ(tower->Health(), 0);
  EXPECT_TRUE(Home(t)) << "the centres come back for the rebuild";
  EXPECT_EQ(t.go->layer(), Layer::Objects);
  EXPECT_FALSE(widget->activeSelf());
  EXPECT_FALSE(t.base->baseComplete);
  EXPECT_FALSE(t.body->enabled()) << "an empty slot again";
  EXPECT_TRUE(t.trigger->enabled());
  EXPECT_TRUE(t.steps[0]->activeSelf());
  EXPECT_FALSE(t.steps[3]->activeSelf());
  EXPECT_EQ(t.label->text, "0/3");
  EXPECT_EQ(store.GetInt("WatchTower"), 0);
  EXPECT_EQ(store.GetInt("WatchTower_2nd"), 100);

  // Rebuilt: back at full health, and no second base-created event.
  store.SetInt("PlayerTownHallLevel", 1);
  player->SetActive(true);
  Seconds(1.5f);
  ASSERT_TRUE(t.base->baseComplete);
  EXPECT_TRUE(t.body->enabled());
  EXPECT_EQ(tower->Health(), 60);
  EXPECT_TRUE(tower->enabled());
  EXPECT_EQ(std::count(log.begin(), log.end(), "created -1"), 1);
}

TEST_F(TownHalls, TheEnemyTownHallEndsTheBattleAndSinksInWorldHeight) {
  EnemyTower* hall = nullptr;
  EnemyTower* wall = nullptr;
  // The slot stands at height 2 so that world and local height differ. The sunk model is checked
  // by its world y, which is kSinkHeight; its local y would be 2 less. At height 0 the two could
  // not be told apart.
  Slot h = MakeSlot("EnemyTownHall", BaseType::PlayerTownHall, 0, true, &hall, {0, 2, 85});
  hall->isMainTownHall = true;
  Slot w = MakeSlot("Wall", BaseType::WatchTower, 0, true, &wall, {10, 0, 60});
  world.Spawn(h.go);
  world.Spawn(w.go);
  Frames(1);
  EXPECT_EQ(h.go->layer(), Layer::Enemy);
  EXPECT_EQ(hall->Health(), 200);
  EXPECT_EQ(wall->Health(), 200);
  auto* obstacle = h.go->GetComponent<NavMeshObstacle>();
  EXPECT_TRUE(obstacle->enabled());

  wall->TakeDamage(200);
  EXPECT_EQ(log, (std::vector<std::string>{"haptic medium"})) << "an ordinary building ends nothing";
  log.clear();
  // The enemy's loss is logged within the blow itself, as the last of the four lines, and the
  // sinking follows. The player's hall does it the other way round and reports its loss after the
  // 4 s of sinking.
  hall->TakeDamage(250);
  EXPECT_EQ(log, (std::vector<std::string>{"haptic medium", "sound enemyTowerFall", "msg Enemy TownHall Destroyed! 1",
                                           "enemy lost"}));
  EXPECT_TRUE(Away(h));
  Seconds(3.9f);
  EXPECT_TRUE(obstacle->enabled()) << "the obstacle stays while the hall sinks";
  Seconds(0.2f);
  EXPECT_FALSE(obstacle->enabled());
  EXPECT_FLOAT_EQ(h.finished()->transform()->position().y, BuildingFall::kSinkHeight);
  EXPECT_FALSE(h.finished()->activeSelf()) << "nothing of it is left lying on the ground";

  EventsController::RaiseReachHomeEvent();
  EXPECT_TRUE(h.finished()->activeSelf()) << "rebuilt for the next level";
  EXPECT_EQ(h.finished()->transform()->localPosition(), Vector3::zero());
}

TEST_F(TownHalls, ReachingHomeRebuildsSunkBuildingsAtTheNextLevelsHealthAndBreaksTheBreakable) {
  EnemyTower* hall = nullptr;
  EnemyTower* tower = nullptr;
  EnemyTower* wall = nullptr;
  Slot h = MakeSlot("EnemyTownHall", BaseType::PlayerTownHall, 0, true, &hall, {0, 0, 85});
  hall->isMainTownHall = true;
  Slot t = MakeSlot("Tower", BaseType::WatchTower, 0, true, &tower, {10, 0, 60});
  Slot w = MakeSlot("Wall", BaseType::WatchTower2, 0, true, &wall, {-10, 0, 60});
  wall->health = 50;  // its own scene health: a breakable building is never set to the level's
  GameObject* parts = world.CreateDetached("Broken", w.go);
  GameObject* piece = world.CreateDetached("Piece", parts);
  piece->AddComponent<BoxCollider>();
  auto* pieceBody = piece->AddComponent<Rigidbody>();
  pieceBody->isKinematic = true;
  wall->brokenParts = parts;
  world.Spawn(h.go);
  world.Spawn(t.go);
  world.Spawn(w.go);
  Frames(1);
  EXPECT_EQ(wall->Health(), 50);

  // The hall falls at 0 s and the tower at 1 s, so at 2 s, when the player gets home, both are
  // still sinking. The rebuild has to work on buildings halfway down, not just on ones that have
  // come to rest.
  hall->TakeDamage(1000);
  Seconds(1);
  tower->TakeDamage(1000);  // falls a second before the player gets home
  Seconds(1);
  EventsController::RaiseReachHomeEvent();
  EXPECT_EQ(store.GetInt("LevelNo"), 2);
  for (auto [life, slot] : {std::pair{hall, &h}, std::pair{tower, &t}}) {
    EXPECT_EQ(life->Health(), 294) << "the health of level 2";
    EXPECT_EQ(life->MaxHealth(), 294);
    EXPECT_TRUE(Home(*slot));
    EXPECT_EQ(slot->finished()->transform()->localPosition(), Vector3::zero());
    EXPECT_TRUE(slot->go->GetComponent<NavMeshObstacle>()->enabled());
  }
  // The wall was never damaged, so its 0 health comes from the reach-home event, which breaks a
  // standing building that has broken parts instead of healing it to the new level.
  EXPECT_EQ(wall->Health(), 0);
  EXPECT_FALSE(pieceBody->isKinematic) << "the standing wall breaks on the way home";

  // The tower's sinking would have ended 5 s in. This wait runs to 6 s, so a routine left running
  // would have lowered the model and switched the obstacle off.
  Seconds(4);
  EXPECT_EQ(t.finished()->transform()->localPosition(), Vector3::zero()) << "its sinking stopped at the rebuild";
  EXPECT_EQ(t.roof->transform()->localPosition(), Vector3(0, 2, 0));
  EXPECT_TRUE(t.go->GetComponent<NavMeshObstacle>()->enabled());

  // A broken wall is not rebuilt, and its pieces, once at rest, are not thrown about again.
  pieceBody->SetAngularVelocity(Vector3::zero());
  log.clear();
  EventsController::RaiseReachHomeEvent();
  EXPECT_EQ(wall->Health(), 0);
  EXPECT_EQ(pieceBody->angularVelocity(), Vector3::zero());
  // The second trip home raises the level to 3, and 200 + 2 * 94.7 is cut to 389. The sunk hall
  // was rebuilt the first time and still follows the level, while the broken wall stays at 0.
  EXPECT_EQ(hall->Health(), 389);
  EXPECT_TRUE(log.empty());
}

TEST_F(TownHalls, EnemyBuildingsAreSafeWhileThePlayerIsDownAndDropTheSoldierOnThemWhenTheyFall) {
  EnemyTower* tower = nullptr;
  Slot t = MakeSlot("Tower", BaseType::WatchTower, 0, true, &tower, {0, 0, 60});
  GameObject* archer = world.CreateDetached("Archer", t.go);
  archer->transform()->SetLocalPosition({0, 6, 0});
  archer->AddComponent<CapsuleCollider>();
  auto* archerBody = archer->AddComponent<Rigidbody>();
  archerBody->isKinematic = true;
  auto* archerLife = archer->AddComponent<NPCLife>();
  archerLife->health = 150;
  tower->nPCController = archer->AddComponent<NPCController>();
  world.Spawn(t.go);
  Frames(1);

  EventsController::RaisePlayerTowerFallEvent();
  tower->TakeDamage(1000);
  EXPECT_EQ(tower->Health(), 200);
  EventsController::RaisePlayerReviveEvent();
  // The tower still has its 200 because the loss event made it ignore the 1000 damage until the
  // revive. This blow leaves it standing at 50, so the soldier on top must not be touched yet.
  tower->TakeDamage(150);
  EXPECT_EQ(archerLife->Health(), 150);
  EXPECT_TRUE(archerBody->isKinematic);
  // The fall hands the soldier's body to physics and costs him 100 of his 150 health. He starts
  // with more than one drop takes, so that a second drop, set off by the late hit below, would
  // show as a loss from 50.
  tower->TakeDamage(150);
  EXPECT_FALSE(archerBody->isKinematic);
  EXPECT_EQ(archerLife->Health(), 50);
  tower->TakeDamage(10);
  EXPECT_EQ(archerLife->Health(), 50) << "the soldier drops once";
}
