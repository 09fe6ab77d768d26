/*
 * Runs simulated battles to check tower guns: which side a gun attacks, how stored tower levels
 * change its strength and rate of fire, and when it fires or falls silent. The fixture builds a
 * tower as a detached tree of slot, gun and range trigger, and the test spawns the root once the
 * fields are set. Soldiers then enter or leave the range sphere while frames are stepped, and the
 * tests read health, target lists and recorded sounds. Levels go into the store before the spawn;
 * a cannon already standing takes up a later change through the level-up event.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/NPCLife.h"
#include "core/SendTriggerEventUpward3D.h"
#include "core/Tag.h"
#include "economy/BaseController.h"
#include "economy/Canon.h"
#include "economy/GatlingGun.h"
#include "feedback_recorder.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/world.h"
#include "player/FirePistol.h"
#include "player/Projectile.h"
#include "world_fixture.h"

using namespace bf;

namespace {

struct DamageDeal {
  int amount;
  Vector3 at;
};

// A watch tower's slot at the origin with a gun on a child object, and the gun's range trigger, a
// sphere round the tower, on a child of the gun, relaying its contacts up as the level's towers do.
class TowerGuns : public test::WorldFixture {
 protected:
  void SetUp() override {
    GlobalRandom().InitState(5);
    feedback.Attach(world);
    EventsController::OnPlayerDamageDealEvent.Subscribe(this, 0, [this](int n, Vector3 at) {
      deals.push_back({n, at});
    });
  }

  // The tree is returned unspawned: the caller may still fill in fields and must then spawn the
  // root, which is the slot and not the gun. The sphere sits on a child of the gun, so its
  // contacts need the relay component to reach the gun above.
  template <class Gun>
  Gun* Tower(BaseType type, bool enemy, float range = 8, const std::string& name = "Tower") {
    GameObject* slot = world.CreateDetached(name);
    auto* base = slot->AddComponent<BaseController>();
    base->baseType = type;
    base->isEnemy = enemy;
    base->brickToUpgrade = 0;
    GameObject* host = world.CreateDetached("Gun", slot);
    auto* gun = host->AddComponent<Gun>();
    GameObject* trigger = world.CreateDetached("Range", host);
    trigger->SetLayer(Layer::IgnoreRaycast);
    auto* sphere = trigger->AddComponent<SphereCollider>();
    sphere->isTrigger = true;
    sphere->radius = range;
    trigger->AddComponent<SendTriggerEventUpward3D>();
    return gun;
  }

  // The cannon of a tower whose aim point is 4 units ahead, with a ball and a blast to throw.
  Canon* Cannon(bool enemy, const std::string& layer) {
    // The WatchTower type ties this cannon to the first tower's stored level. With the slot at the
    // origin, the aim child's offset puts the aim point at world (0, 0, 4), near which the tests
    // place their soldiers.
    Canon* c = Tower<Canon>(BaseType::WatchTower, enemy);
    c->attackLayer = layer;
    GameObject* aim = world.CreateDetached("Aim", c->gameObject());
    aim->transform()->SetLocalPosition({0, 0, 4});
    c->dirTarget = aim;
    c->startPoint = c->gameObject();
    ball = world.CreateDetached("Ball");
    blast = world.CreateDetached("Blast");
    c->cannonballTemplate.root = ball;
    c->explosion.root = blast;
    return c;
  }

  // The barrel hangs 3 units up, so a soldier 6 units out is about 6.7 units from it (the root of
  // 36 + 9), well below the recipe's range of 20. The bullet has gravity off, so its path does not
  // drop on the way.
  GatlingGun* Gatling(BaseType type, bool enemy) {
    GatlingGun* g = Tower<GatlingGun>(type, enemy);
    GameObject* host = g->gameObject();
    host->SetLayer(enemy ? Layer::Enemy : Layer::Player);
    GameObject* barrel = world.CreateDetached("Barrel", host);
    barrel->transform()->SetLocalPosition({0, 3, 0});
    g->gun = barrel;
    GameObject* point = world.CreateDetached("SpawnPoint", barrel);
    point->transform()->SetLocalPosition({0, 0, 0.5f});
    g->spawnPoint = point;
    g->muzzle = world.CreateDetached("Muzzle", barrel);
    g->targetCollider = world.CreateDetached("TargetCollider", host);
    bullet = world.CreateDetached("Bullet");
    auto* box = bullet->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {0.2f, 0.2f, 0.4f};
    bullet->AddComponent<Rigidbody>()->useGravity = false;
    bullet->AddComponent<Projectile>();
    GameObject* recipeHost = world.CreateDetached("Recipe", host);
    auto* recipe = recipeHost->AddComponent<FirePistol>();
    recipe->bulletPref.root = bullet;
    recipe->speed = 40;
    recipe->range = 20;
    recipe->baseDamage = 2;
    g->firePistol = recipe;
    return g;
  }

  // Unlike the towers, a soldier is created in the live world at once. The capsule's centre is 1
  // unit up, which leaves the position at the feet. The start value goes into both the field and
  // SetHealth so that the two agree.
  NPCLife* Soldier(const std::string& name, int layer, Vector3 at, float health = 40) {
    GameObject* go = world.CreateObject(name);
    go->tag = layer == Layer::Enemy ? Tag::Enemy : Tag::Player;
    go->SetLayer(layer);
    go->transform()->SetPosition(at);
    auto* body = go->AddComponent<CapsuleCollider>();
    body->center = {0, 1, 0};
    body->radius = 0.35f;
    auto* life = go->AddComponent<NPCLife>();
    life->health = health;
    life->SetHealth(static_cast<int>(health));
    return life;
  }

  std::vector<std::string> log;
  FeedbackRecorder feedback{log};
  std::vector<DamageDeal> deals;
  GameObject* ball = nullptr;
  GameObject* blast = nullptr;
  GameObject* bullet = nullptr;
};

}  // namespace

// The player's rows follow radius 3 + 0.5 per level and damage 10 + 1 per level, so level 4 gives
// 5 and 14, and their scene damage of 5 must have no effect. The enemy rows are the reverse: level
// 4 leaves the radius at 3, a scene value of 5 stays 5, and 2.5 comes out as 3.
TEST_F(TowerGuns, ThePlayersCannonGrowsWithTheFirstTowersLevelAndAnEnemyCannonKeepsItsOwnValues) {
  struct Case {
    const char* what;
    bool enemy;
    const char* layer;
    int towerOneLevel;
    float sceneDamage;
    float radius;
    int damage;
  } cases[] = {
      {"player's cannon at level 0", false, "Enemy", 0, 5, 3, 10},
      {"player's cannon at level 4", false, "Enemy", 4, 5, 5, 14},
      {"enemy cannon with no scene values", true, "Player", 4, 5, 3, 5},
      {"enemy cannon set below the floor", true, "Player", 0, 2.5f, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewWorld();
    feedback.Attach(world);
    store.SetInt("TowerOneLevel", c.towerOneLevel);
    Canon* canon = Cannon(c.enemy, c.layer);
    canon->maxDamage = c.sceneDamage;
    world.Spawn(canon->transform()->root()->gameObject());
    Frames(1);
    EXPECT_FLOAT_EQ(canon->damageRadius, c.radius);
    EXPECT_EQ(canon->BlastDamage(), c.damage);
  }

  // An upgrade of the first tower reaches its cannon at once; the second tower's does not.
  NewWorld();
  store.SetInt("TowerOneLevel", 0);
  Canon* canon = Cannon(false, "Enemy");
  world.Spawn(canon->transform()->root()->gameObject());
  Frames(1);
  store.SetInt("TowerOneLevel", 2);
  // The store already holds level 2 here, so a radius still at 3 shows that the cannon checks the
  // event's tower type. The matching event then gives 3 + 2 * 0.5 = 4 and 10 + 2 = 12 without a
  // frame being stepped.
  EventsController::RaiseWatchTowerLevelUpEvent(BaseType::WatchTower2);
  EXPECT_FLOAT_EQ(canon->damageRadius, 3);
  EventsController::RaiseWatchTowerLevelUpEvent(BaseType::WatchTower);
  EXPECT_FLOAT_EQ(canon->damageRadius, 4);
  EXPECT_EQ(canon->BlastDamage(), 12);
}

TEST_F(TowerGuns, TheCannonFiresAtItsAimPointEveryFourSecondsWhileSomethingIsInRange) {
  // As the level has it: the dead's layer touches nothing.
  for (int layer = 0; layer < 32; ++layer) Physics::IgnoreLayerCollision(Layer::Disable, layer);
  Canon* canon = Cannon(false, "Enemy");
  world.Spawn(canon->transform()->root()->gameObject());
  NPCLife* near = Soldier("Near", Layer::Enemy, {0, 0, 4.5f});
  // Both soldiers stand 0.5 units from the aim point, inside the blast radius of 3, so the
  // friend's unchanged 40 comes from its side and not from its distance.
  NPCLife* friendly = Soldier("Friend", Layer::Player, {0.5f, 0, 4});
  Frames(2);
  // Only the blast hurts, and only the attacked side; it is still in the air.
  EXPECT_EQ(canon->count, 1) << "the player's soldier in range is not counted";
  EXPECT_EQ(near->Health(), 40);

  Seconds(1.15f);
  EXPECT_EQ(near->Health(), 30) << "the blast at the aim point, 1 s after the shot";
  EXPECT_EQ(friendly->Health(), 40);
  ASSERT_EQ(deals.size(), 1u);
  EXPECT_EQ(deals[0].amount, 10);
  EXPECT_EQ(feedback.Count("sound canonHit"), 1);

  // Shots leave at about 0 s and 4 s and land 1 s later. The health checks fall at about 1.15 s,
  // 3.95 s and 5.15 s, so the last two bracket the second landing at 5 s.
  Seconds(2.8f);
  EXPECT_EQ(near->Health(), 30) << "reloading";
  Seconds(1.2f);
  EXPECT_EQ(near->Health(), 20) << "the second ball lands 4 s after the first";

  // A soldier that dies in range leaves on the dead's layer and still leaves the count: the cannon
  // falls silent instead of shelling empty ground.
  near->TakeDamage(100);
  near->gameObject()->SetLayer(Layer::Disable);
  Frames(3);
  EXPECT_EQ(canon->count, 0);
  const int sounds = feedback.Count("sound canonHit");
  // Nine seconds cover two more reloads of 4 s and the flight after them, so a shot at the empty
  // range would have been heard by then.
  Seconds(9);
  EXPECT_EQ(feedback.Count("sound canonHit"), sounds);

  // Nothing in range: it looks again every 0.1 s and fires within that of the first arrival.
  NPCLife* late = Soldier("Late", Layer::Enemy, {0, 0, 20});
  Frames(2);
  late->transform()->SetPosition({0.4f, 0, 4});
  // The longest wait for the next look is 0.1 s and the flight takes 1 s; the other 0.05 s is
  // slack.
  Seconds(0.1f + 1.05f);
  EXPECT_EQ(late->Health(), 30);
}

TEST_F(TowerGuns, TheCannonStopsFourSecondsAfterTheEnemyTownHallFallsAndStartsAgainAtHome) {
  Canon* canon = Cannon(false, "Enemy");
  world.Spawn(canon->transform()->root()->gameObject());
  NPCLife* target = Soldier("Target", Layer::Enemy, {0, 0, 4}, 1000);
  Frames(2);
  Seconds(1.5f);
  ASSERT_EQ(feedback.Count("sound canonHit"), 1);
  // The hall falls about 1.5 s in, so the cannon stops at about 5.5 s. The shot at 4 s comes
  // before that and lands at 5 s; the one due at 8 s comes after it. The target's 1000 health
  // keeps it alive throughout, so the silence is not due to an empty range.
  EventsController::RaiseEnemyTownHallFallEvent();
  Seconds(12);
  EXPECT_EQ(feedback.Count("sound canonHit"), 2) << "the shot at 4 s still leaves, the one at 8 s does not";
  const int health = target->Health();
  Seconds(8);
  EXPECT_EQ(target->Health(), health);

  EventsController::RaiseReachHomeEvent();
  Seconds(1.2f);
  EXPECT_EQ(feedback.Count("sound canonHit"), 3);
}

TEST_F(TowerGuns, AGatlingGunAttacksTheOtherSideAndFiresFasterWithItsOwnTowersLevel) {
  struct Side {
    bool enemy;
    int layer;
    const char* tag;
  } sides[] = {{true, Layer::Player, Tag::Player}, {false, Layer::Enemy, Tag::Enemy}};
  for (const Side& s : sides) {
    SCOPED_TRACE(s.enemy ? "enemy gun" : "player's gun");
    NewWorld();
    GatlingGun* g = Gatling(BaseType::WatchTower2, s.enemy);
    world.Spawn(g->transform()->root()->gameObject());
    Frames(1);
    EXPECT_EQ(g->layer, s.layer);
    EXPECT_EQ(g->tag, s.tag);
    EXPECT_EQ(g->targetCollider->layer(), Layer::Objects);
  }

  // The period is 0.3 s less 0.007 s per level: level 10 gives 0.23 and level 19 gives 0.167. The
  // two stored levels differ in each row, so reading the wrong tower's key would give a different
  // period.
  struct Rate {
    BaseType slot;
    int towerOne, towerTwo;
    float period;
  } rates[] = {
      {BaseType::WatchTower, 0, 19, 0.3f},
      {BaseType::WatchTower, 19, 0, 0.167f},
      {BaseType::WatchTower2, 19, 10, 0.23f},
      {BaseType::Tank, 0, 19, 0.167f},  // any slot but the first tower's follows the second's level
  };
  for (const Rate& r : rates) {
    SCOPED_TRACE(std::to_string(r.towerOne) + "/" + std::to_string(r.towerTwo));
    NewWorld();
    store.SetInt("TowerOneLevel", r.towerOne);
    store.SetInt("TowerTwoLevel", r.towerTwo);
    GatlingGun* g = Gatling(r.slot, false);
    world.Spawn(g->transform()->root()->gameObject());
    EXPECT_NEAR(g->FirePeriod(), r.period, 1e-5f);
  }
}

TEST_F(TowerGuns, AGatlingGunTurnsToItsFirstTargetShootsItAndMovesOnWhenItDies) {
  store.SetInt("TowerTwoLevel", 0);
  GatlingGun* g = Gatling(BaseType::WatchTower2, false);
  world.Spawn(g->transform()->root()->gameObject());
  NPCLife* first = Soldier("First", Layer::Enemy, {6, 0, 0});
  Frames(1);
  // Second arrives a frame after First, which fixes their order in enemyList; both stand 6 units
  // away, so distance cannot decide it.
  NPCLife* second = Soldier("Second", Layer::Enemy, {0, 0, -6});
  Soldier("Friend", Layer::Player, {0, 0, 6});
  Frames(1);
  ASSERT_EQ(g->enemyList.size(), 2u) << "the player's soldier is no target";
  EXPECT_EQ(g->enemyList[0].get(), first);

  Frames(10);
  Transform* barrel = g->gun->transform();
  const Vector3 toFirst = (first->transform()->position() - barrel->position()).Normalized();
  EXPECT_GT(Vector3::Dot(barrel->forward(), toFirst), 0.99f) << "turned to the first entry";
  Seconds(2);
  EXPECT_LT(first->Health(), 40) << "its bullets reach the first";
  EXPECT_EQ(second->Health(), 40);

  first->TakeDamage(1000);
  Frames(1);
  ASSERT_EQ(g->enemyList.size(), 1u) << "the dead are dropped the next frame";
  EXPECT_EQ(g->enemyList[0].get(), second);
  Frames(12);
  const Vector3 toSecond = (second->transform()->position() - barrel->position()).Normalized();
  EXPECT_GT(Vector3::Dot(barrel->forward(), toSecond), 0.99f);
  Seconds(2);
  EXPECT_LT(second->Health(), 40);

  // Out of range it is dropped, and the gun holds its fire.
  second->transform()->SetPosition({0, 0, -30});
  Frames(3);
  EXPECT_TRUE(g->enemyList.empty());
  // Bullets already in the air get half a second to finish before the health is read. From then on
  // a loss would mean that the gun still fires at a target it has dropped.
  Seconds(0.5f);
  const int health = second->Health();
  second->transform()->SetPosition({0, 0, -31});
  Seconds(1);
  EXPECT_EQ(second->Health(), health);
}
