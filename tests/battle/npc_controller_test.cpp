/*
 * Runs soldiers, horsemen and ragdolls in a stepped world and checks what they do over simulated
 * time. The fixture lays a walkable ground first. A test then spawns a hand-built soldier or a
 * loaded template, gives it orders, blows or level-ups, and steps frames until the effect is due.
 * Hand-built soldiers carry an attack component that records its orders, so timing and targets can
 * be read back afterwards. Game state that outlives a soldier, such as the enemy count and the
 * health level, goes through the fixture's key-value store.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "battle/HorsemanController.h"
#include "battle/IAttack.h"
#include "battle/NPCController.h"
#include "battle/NavmeshMovement.h"
#include "battle/Ragdoll.h"
#include "battle/SoldierSpawnInfo.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/NPCLife.h"
#include "core/PlayerLife.h"
#include "core/SendTriggerEventUpward3D.h"
#include "platform/base/kv_store.h"
#include "platform/base/random.h"
#include "platform/console/console.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/scene_console.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using test::kFrame;

// Stands in for a soldier's attack behaviour: remembers its orders, and runs the ranged loop
// flag the way a shooter does, so the tests can see it cleared before each renewed order.
class TestAttack : public IAttack {
 public:
  struct Order {
    Vector3 position;
    // The flag as it stood before this order switched it on. False on a second or later order
    // means something cleared it in between.
    bool bowWasOn;
  };
  std::vector<Order> orders;
  int disables = 0;
  // May stay null, in which case orders are still recorded but no animation flag is touched.
  Animator* animator = nullptr;

  void DoAttack(Vector3 position) override {
    // Read before the flag is set below. The other way round, each order with an animator would
    // report the bow as already on.
    bool on = animator && animator->GetBool("BowAttack");
    orders.push_back({position, on});
    if (animator) animator->SetBool("BowAttack", true);
  }
  void DisableAttack() override {
    ++disables;
    if (animator) animator->SetBool("BowAttack", false);
  }
};

std::string AssetRoot() { return std::string(BF_SOURCE_DIR) + "/assets"; }

float YawOf(const GameObject* go) { return go->transform()->eulerAngles().y; }
// DeltaAngle wraps round the circle, so yaws of 359 and 1 are 2 degrees apart, not 358.
float YawGap(float a, float b) { return std::fabs(Mathf::DeltaAngle(a, b)); }

// Plain pointers into the world; they own nothing and must not be followed once the object has
// been destroyed. A test that waits for a removal holds a Ref<GameObject> instead, which turns
// false when the object goes.
struct Soldier {
  GameObject* go = nullptr;
  NPCController* c = nullptr;
  NavmeshMovement* movement = nullptr;
  NavMeshAgent* agent = nullptr;
  NPCLife* life = nullptr;
  Animator* animator = nullptr;
  TestAttack* attack = nullptr;
};

class SoldierTest : public test::WorldFixture {
 protected:
  // A failed ASSERT here ends SetUp, and gtest then skips the test body, so no test runs with a
  // null controller. The ground is spawned and stepped before any soldier exists, because their
  // agents need a surface to walk on.
  void SetUp() override {
    std::vector<std::string> errors;
    controller = loader.Animator("soldier", &errors);
    ASSERT_TRUE(controller) << (errors.empty() ? "" : errors[0]);
    GameObject* ground = world.CreateDetached("Ground");
    ground->AddComponent<NavMeshSurface>()->areas.push_back({{0, 0, 0}, {120, 0, 120}, 0, false, true});
    world.Spawn(ground);
    world.Step(kFrame);  // builds the surface
  }

  // Builds the soldier detached and spawns it last, so its layer, health and animator links are
  // already in place when its components start up. The soldier's state is left at its default; a
  // test that depends on it sets it after this returns.
  Soldier Make(int layer, Vector3 position, float health = 40, float yaw = 0) {
    Soldier s;
    s.go = world.CreateDetached("Soldier");
    s.go->SetLayer(layer);
    s.go->transform()->SetPosition(position);
    s.go->transform()->SetEulerAngles({0, yaw, 0});
    s.agent = s.go->AddComponent<NavMeshAgent>();
    s.agent->speed = 6;
    s.agent->acceleration = 40;
    s.agent->angularSpeed = 720;
    s.agent->stoppingDistance = 0.3f;
    s.life = s.go->AddComponent<NPCLife>();
    s.life->health = health;
    s.movement = s.go->AddComponent<NavmeshMovement>();
    s.attack = s.go->AddComponent<TestAttack>();
    s.c = s.go->AddComponent<NPCController>();
    GameObject* model = world.CreateDetached("Model", s.go);
    s.animator = model->AddComponent<Animator>();
    s.animator->controller = AnimatorRef{"soldier", controller};
    s.c->animator = s.animator;
    s.attack->animator = s.animator;
    world.Spawn(s.go);
    return s;
  }

  // Steps whole frames, so it can overshoot the requested time by up to about a frame. Checks
  // around a deadline leave a margin for that.
  void Run(float seconds) {
    const float end = world.time().time + seconds;
    while (world.time().time < end) world.Step(kFrame);
  }
  // Takes an absolute world time. Several waits measured from one start do not add up their
  // overshoots, which matters for windows tens of seconds long.
  void RunUntil(float time) {
    while (world.time().time < time) world.Step(kFrame);
  }

  // The two control points are relative to the object's position: with at = (0, 0, -5) and points
  // at z 0, the line lies at z -5.
  BezierCurve* Line(const char* name, Vector3 at, Vector3 from, Vector3 to) {
    GameObject* go = world.CreateDetached(name);
    go->transform()->SetPosition(at);
    auto* curve = go->AddComponent<BezierCurve>();
    curve->points = {from, to};
    world.Spawn(go);
    return curve;
  }

  // Uses the world inherited from the base fixture, which is constructed before the members of
  // this class.
  SceneLoader loader{world, AssetRoot()};
  std::shared_ptr<const AnimatorController> controller;
};

void ExpectNear(const Vector3& got, const Vector3& want, float tolerance, const std::string& what) {
  EXPECT_LT(Vector3::Distance(got, want), tolerance)
      << what << ": got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x << ", " << want.y << ", "
      << want.z << ")";
}

}  // namespace

// Slot 0 is the middle, odd slots go towards the line's end and even ones towards its start. On
// this line slot 3 is two steps up, fraction 0.6, x = 2; slot 18 is nine steps down, fraction
// 0.05, x = -9. Slot 19 reaches the end at x = 10, and the point at x = -10 is left out.
TEST_F(SoldierTest, FormationSlotsFillTheLineFromItsMiddleOutwards) {
  // A 20-unit line: each slot step of 0.05 is one unit.
  BezierCurve* line = Line("DefendLine", {0, 0, -5}, {-10, 0, 0}, {10, 0, 0});
  Soldier s = Make(Layer::Player, {0, 0, -20});
  struct Case {
    int slot;
    float x;
  } cases[] = {{0, 0}, {1, 1}, {2, -1}, {3, 2}, {18, -9}, {19, 10}};
  for (const Case& k : cases) {
    s.c->posIndex = k.slot;
    s.c->SetPositionOnPath(line);
    ExpectNear(s.agent->destination(), {k.x, 0, -5}, 0.05f, "slot " + std::to_string(k.slot));
  }
  EXPECT_EQ(std::count(std::begin(NPCController::points), std::end(NPCController::points), 0.0f), 0)
      << "the line's start point is never a slot";

  // A soldier without a slot, as every reinforcement, keeps its last order.
  s.c->SetDestination({3, 0, 3});
  // Minus one means no slot. The earlier order to (3, 0, 3) must survive the call, not be replaced
  // by some point of the line.
  s.c->posIndex = -1;
  s.c->SetPositionOnPath(line);
  ExpectNear(s.agent->destination(), {3, 0, 3}, 1e-3f, "no slot");
}

TEST_F(SoldierTest, DestinationsLoseTheirHeightAndOrdersToADisabledAgentAreDropped) {
  Soldier s = Make(Layer::Enemy, {0, 0, 0});
  s.c->SetDestination({4, 9, 2});
  ExpectNear(s.agent->destination(), {4, 0, 2}, 1e-3f, "flattened");

  s.c->SetNavAgent(false);
  EXPECT_FALSE(s.agent->enabled());
  EXPECT_FALSE(s.movement->enabled());
  // No frame has run yet, so the soldier still stands at the origin. This order must be dropped,
  // not saved for later, and switching the agent off must also forget the first one. At speed 6, a
  // second of walking after re-enabling would show either of them.
  s.c->SetDestination({-8, 0, -8});
  s.c->SetNavAgent(true);
  Run(1.0f);
  ExpectNear(s.go->transform()->position(), {0, 0, 0}, 0.05f, "neither order was kept");

  s.c->SetDestination({8, 0, 0});
  Run(0.5f);
  EXPECT_FLOAT_EQ(s.animator->GetFloat("Velocity"), 1.0f);
  // Velocity is checked with no frame in between, so the call itself has to zero it. Otherwise the
  // walking animation would go on with the agent off.
  s.c->DisableMovement();
  EXPECT_FALSE(s.agent->enabled());
  EXPECT_FLOAT_EQ(s.animator->GetFloat("Velocity"), 0.0f);
}

// Two conditions decide the turn: the state must be Ready and the layer must be one of the two
// sides. The player's side then faces yaw 0 and the enemy's 180. The last three cases each break
// one condition and keep the walking direction.
TEST_F(SoldierTest, ArrivingAtItsSlotASoldierInFormationTurnsToFaceTheOtherSide) {
  struct Case {
    int layer;
    NPCState state;
    float yaw;  // after arrival, having walked along +x (yaw 90)
  } cases[] = {
      {Layer::Player, NPCState::Ready, 0},      {Layer::Enemy, NPCState::Ready, 180},
      {Layer::Player, NPCState::Attacking, 90}, {Layer::Enemy, NPCState::Override, 90},
      {Layer::Disable, NPCState::Ready, 90},
  };
  for (const Case& k : cases) {
    Soldier s = Make(k.layer, {-40, 0, 0}, 40, 90);
    s.c->state = k.state;
    Run(0.3f);
    s.c->SetDestination({-34, 0, 0});
    // Half a second covers roughly 2.5 of the 6 units at speed 6, so the soldier is still under
    // way here. The later 2.5 seconds leave time to arrive and to turn.
    Run(0.5f);
    EXPECT_FLOAT_EQ(s.animator->GetFloat("Velocity"), 1.0f);
    EXPECT_FALSE(s.movement->stopped);
    Run(2.5f);
    const std::string what = "layer " + std::to_string(k.layer) + " state " + EnumName(k.state);
    EXPECT_TRUE(s.movement->stopped) << what;
    EXPECT_FLOAT_EQ(s.animator->GetFloat("Velocity"), 0.0f) << what;
    EXPECT_LT(YawGap(YawOf(s.go), k.yaw), 1.0f) << what << ": yaw " << YawOf(s.go);
    // The cases share one start and one slot, so the last soldier has to be gone before the next
    // is made.
    world.Destroy(s.go);
    world.Step(kFrame);
  }
}

TEST_F(SoldierTest, HealthFollowsTheHospitalLevelForEachSide) {
  // At level 2 an enemy gets 2 * 3 + 40 = 46, which replaces the 25 it was built with.
  store.SetInt("PlayerHealthLevel", 2);
  Soldier enemy = Make(Layer::Enemy, {0, 0, 10}, 25);
  Soldier mine = Make(Layer::Player, {0, 0, -10}, 60);
  Soldier resting = Make(Layer::Player, {4, 0, -10}, 60);
  // Switched off before the first frame; its health must stay at 60 through the level-up below.
  resting.c->SetEnabled(false);
  world.Step(kFrame);
  EXPECT_EQ(enemy.life->health, 46.0f);
  EXPECT_EQ(enemy.life->MaxHealth(), 46);
  EXPECT_EQ(mine.life->health, 60.0f) << "the player's soldier keeps its template's health at start";

  mine.life->TakeDamage(30);
  store.SetInt("PlayerHealthLevel", 3);
  // Health is set to the new maximum, not added to: 60 - 30 leaves 30, and the event brings it to
  // 55, below the original 60. The enemy stays at 46, although the start formula would give 49 at
  // level 3.
  EventsController::RaisePlayerLevelUpEvent();
  EXPECT_EQ(mine.life->health, 55.0f) << "refilled";
  EXPECT_EQ(mine.life->MaxHealth(), 55);
  EXPECT_EQ(enemy.life->health, 46.0f);
  EXPECT_EQ(resting.life->health, 60.0f) << "a disabled soldier does not hear the level-up";
}

TEST_F(SoldierTest, AStruckSoldierAnswersThePlayerUntilThirtySecondsAfterTheLastHit) {
  GameObject* hero = world.CreateObject("Hero");
  hero->transform()->SetPosition({10, 0, 10});
  Soldier s = Make(Layer::Enemy, {0, 0, 0});
  // Starts as Ready so that the final Attacking state cannot be mistaken for the old state being
  // restored.
  s.c->state = NPCState::Ready;
  world.Step(kFrame);

  const float t0 = world.time().time;
  for (int i = 0; i < 3; ++i) s.c->AttackedByPlayer(hero->transform());  // blows in one frame never stack
  EXPECT_EQ(s.c->state, NPCState::Override);
  EXPECT_TRUE(s.c->isAttackedByPlayer);
  EXPECT_EQ(s.c->playerT.get(), hero);
  ExpectNear(s.c->lastPosition, {0, 0, 0}, 1e-3f, "lastPosition");

  RunUntil(t0 + 1.0f);
  // The first order comes after 0.1 s and the rest every 0.2 s. If the three blows had each
  // started a repetition, there would be 15.
  ASSERT_EQ(s.attack->orders.size(), 5u) << "at 0.1, 0.3, 0.5, 0.7 and 0.9 s";
  for (const TestAttack::Order& o : s.attack->orders) {
    ExpectNear(o.position, {10, 0, 10}, 1e-3f, "order at the player");
    // The recording attack switches the flag on with each order, so finding it off on the next one
    // shows that it was cleared first.
    EXPECT_FALSE(o.bowWasOn) << "the volley is restarted so a shooter turns to the player first";
  }
  // An order from the tick meanwhile still goes at the player, wherever it now stands.
  hero->transform()->SetPosition({12, 0, 6});
  s.c->DoAttack({-30, 0, 0});
  ExpectNear(s.attack->orders.back().position, {12, 0, 6}, 1e-3f, "tick order replaced");

  // It moves while answering; a second blow does not move where it goes back to.
  s.c->SetDestination({5, 0, 0});
  RunUntil(t0 + 20.0f);
  s.c->AttackedByPlayer(hero->transform());
  ExpectNear(s.c->lastPosition, {0, 0, 0}, 1e-3f, "lastPosition after the second blow");

  // The second blow replaces the deadline: 20 + 30 = 50, not the 30 of the first blow and not 60
  // from adding the two. The checks sit 0.1 s either side of it.
  RunUntil(t0 + 49.9f);
  EXPECT_EQ(s.c->state, NPCState::Override) << "the window restarted at second 20";
  EXPECT_TRUE(s.c->isAttackedByPlayer);
  RunUntil(t0 + 50.1f);
  EXPECT_EQ(s.c->state, NPCState::Attacking) << "it leaves as a fighter, whatever it was before";
  EXPECT_FALSE(s.c->isAttackedByPlayer);
  EXPECT_FALSE(s.animator->GetBool("BowAttack"));
  ExpectNear(s.agent->destination(), {0, 0, 0}, 1e-3f, "walks back to where it stood at second 0");

  const size_t orders = s.attack->orders.size();
  // A repetition still running would add about five orders in this second.
  Run(1.0f);
  EXPECT_EQ(s.attack->orders.size(), orders) << "the repetition ended itself";
  EXPECT_FALSE(world.IsInvoking(s.c, "PlayerAttacked"));
}

// Covers both sides because their bookkeeping differs: an enemy's death lowers EnemyCount from 5
// to 4, while a player soldier's leaves the store as it was. Both give their formation slot back
// to the spawner.
TEST_F(SoldierTest, DeathTakesTheSoldierOutOfPlayOnceAndRemovesItTenSecondsLater) {
  struct Case {
    int layer;
    int enemyCountAfter;
  } cases[] = {{Layer::Enemy, 4}, {Layer::Player, 5}};
  for (const Case& k : cases) {
    store.SetInt("EnemyCount", 5);
    GameObject* hero = world.CreateObject("Hero");
    auto* spawner = world.CreateObject("Spawner")->AddComponent<SoldierSpawnInfo>();
    Soldier s = Make(k.layer, {0, 0, 0});
    s.c->spawnInfo = spawner;
    s.c->posIndex = 7;
    world.Step(kFrame);
    // Puts the soldier in the middle of answering the player, so that death has a running
    // repetition to cancel.
    s.c->AttackedByPlayer(hero->transform());
    Run(0.5f);
    const std::string keysBefore = store.Describe();
    const std::string what = "layer " + std::to_string(k.layer);

    s.life->TakeDamage(1000);
    EXPECT_TRUE(s.c->isDead) << what;
    EXPECT_FALSE(s.c->isAttackedByPlayer) << what;
    EXPECT_TRUE(s.animator->GetBool("IsDead")) << what;
    EXPECT_EQ(s.go->layer(), Layer::Disable) << what;
    EXPECT_FALSE(s.movement->enabled()) << what;
    EXPECT_FALSE(s.agent->enabled()) << what;
    // The freed slot goes back once. If later blows ran the death again, a second 7 would appear
    // and one slot could be given to two soldiers.
    EXPECT_EQ(spawner->indices, std::vector<int>{7}) << what;
    EXPECT_EQ(store.GetInt("EnemyCount"), k.enemyCountAfter) << what;
    if (k.layer == Layer::Player) {
      EXPECT_EQ(store.Describe(), keysBefore) << "a player soldier's death writes no key";
    }

    // Blows on the corpse and a late blow from the player change nothing.
    const size_t orders = s.attack->orders.size();
    s.life->TakeDamage(5);
    s.c->AttackedByPlayer(hero->transform());
    EXPECT_EQ(store.GetInt("EnemyCount"), k.enemyCountAfter) << what;
    EXPECT_EQ(spawner->indices.size(), 1u) << what;
    EXPECT_FALSE(world.IsInvoking(s.c, "PlayerAttacked")) << what;
    Run(1.0f);
    EXPECT_EQ(s.attack->orders.size(), orders) << what << ": the dead do not answer";

    // Two waits bracket the removal: 1.0 + 8.8 = 9.8 s after death the body remains, and 0.4 s
    // later, at 10.2 s, it is gone.
    Ref<GameObject> body = s.go;
    Run(8.8f);
    EXPECT_TRUE(body) << what << ": still lying there";
    Run(0.4f);
    EXPECT_FALSE(body) << what << ": removed 10 s after death";
    world.Destroy(hero);
    world.Destroy(spawner->gameObject());
    world.Step(kFrame);
  }
}

TEST_F(SoldierTest, ARagdollGoesLimpAtOnceAndIsThrownATenthOfASecondLater) {
  GameObject* go = world.CreateDetached("Soldier");
  go->SetLayer(Layer::Enemy);
  go->AddComponent<CapsuleCollider>()->center = {0, 1, 0};
  auto* body = go->AddComponent<Rigidbody>();
  // Falling would also add speed, which would break both the near-zero check before the throw and
  // the exact velocity after it.
  body->useGravity = false;  // no ground here; the throw is what is measured
  auto* life = go->AddComponent<NPCLife>();
  life->health = 10;
  go->AddComponent<NavMeshAgent>();
  go->AddComponent<NavmeshMovement>();
  auto* c = go->AddComponent<NPCController>();
  auto* ragdoll = go->AddComponent<Ragdoll>();
  GameObject* model = world.CreateDetached("Model", go);
  auto* animator = model->AddComponent<Animator>();
  animator->controller = AnimatorRef{"soldier", controller};
  c->animator = animator;
  ragdoll->root = model;
  // A body on a hidden part is not part of the ragdoll.
  GameObject* spare = world.CreateDetached("Spare", go);
  spare->AddComponent<BoxCollider>();
  auto* spareBody = spare->AddComponent<Rigidbody>();
  // Hidden before the spawn, since the ragdoll's list of bodies is checked straight after it,
  // without a frame in between.
  spare->SetActive(false);
  world.Spawn(go);

  ASSERT_EQ(ragdoll->bodies.size(), 1u);
  EXPECT_EQ(ragdoll->bodies[0].get(), body);
  EXPECT_TRUE(body->isKinematic) << "the animation drives the body while it lives";
  EXPECT_FALSE(spareBody->isKinematic);
  EXPECT_EQ(ragdoll->animator.get(), animator);
  world.Step(kFrame);

  // What a blast does to a soldier it kills.
  life->TakeDamage(100);
  // Called after the killing blow. The body is released from the animation at once, but the throw
  // waits: nothing at 0.07 s, full speed by 0.17 s.
  ragdoll->ApplyForce({0, 0, -1});
  EXPECT_FALSE(body->isKinematic);
  EXPECT_FALSE(animator->enabled());
  Run(0.07f);
  EXPECT_LT(body->velocity().Magnitude(), 0.01f) << "limp, not yet thrown";
  Run(0.1f);
  ExpectNear(body->velocity(), {0, 8, -12}, 0.05f, "dir x 12 + up x 8, for a body of mass 1");
  EXPECT_TRUE(c->isDead);
}

// Each horse's fall picks one of two scales, plain or mirrored on x. Over eight falls both must
// turn up, which the last two checks require.
TEST_F(SoldierTest, AHorseWalksOnItsAgentEveryFrameAndFallsOnceSometimesMirrored) {
  auto horse = loader.Animator("horse");
  ASSERT_TRUE(horse);
  // A fixed seed makes the mix of falls repeatable. Code that draws a different number of random
  // values can change that mix, and with it the final counts.
  GlobalRandom().InitState(3);
  int mirrored = 0;
  const int count = 8;
  for (int i = 0; i < count; ++i) {
    GameObject* go = world.CreateDetached("Horseman");
    go->SetLayer(Layer::Enemy);
    go->transform()->SetPosition({-20.0f + 5.0f * static_cast<float>(i), 0, 20});
    auto* agent = go->AddComponent<NavMeshAgent>();
    agent->speed = 6;
    agent->acceleration = 40;
    agent->stoppingDistance = 0.3f;
    auto* life = go->AddComponent<NPCLife>();
    life->health = 10;
    auto* rider = go->AddComponent<HorsemanController>();
    GameObject* model = world.CreateDetached("Horse", go);
    auto* animator = model->AddComponent<Animator>();
    animator->controller = AnimatorRef{"horse", horse};
    GameObject* feet = world.CreateDetached("FakeFeet", go);
    rider->animator = animator;
    rider->agent = agent;
    rider->fakeFeet = feet;
    world.Spawn(go);
    // The test never assigned life, so the rider must have found it on its own object during the
    // spawn.
    EXPECT_EQ(rider->life.get(), life);

    if (i == 0) {
      agent->SetDestination(go->transform()->position() + Vector3{0, 0, 3});
      // Three frames are about 0.05 s, well short of the 0.2 s between updates at five a second.
      for (int f = 0; f < 3; ++f) world.Step(kFrame);
      EXPECT_FLOAT_EQ(animator->GetFloat("Velocity"), 1.0f) << "set every frame, not five times a second";
      Run(2.0f);
      EXPECT_FLOAT_EQ(animator->GetFloat("Velocity"), 0.0f);
    }

    life->TakeDamage(100);
    EXPECT_TRUE(animator->GetBool("IsDead"));
    EXPECT_EQ(go->layer(), Layer::Disable);
    const Vector3 scale = go->transform()->localScale();
    EXPECT_TRUE(scale == Vector3(1, 1, 1) || scale == Vector3(-1, 1, 1));
    mirrored += scale.x < 0;
    // Ten more blows give a repeated fall many chances to pick the other scale, so an unchanged
    // scale shows that it was chosen once.
    for (int blow = 0; blow < 10; ++blow) life->TakeDamage(1);
    EXPECT_EQ(go->transform()->localScale(), scale) << "the fall is staged once";
    // Checks at 0.9 s and 1.1 s bracket the one-second delay.
    Run(0.9f);
    EXPECT_TRUE(feet->activeSelf());
    Run(0.2f);
    EXPECT_FALSE(feet->activeSelf()) << "hidden a second after the fall";
  }
  EXPECT_GT(mirrored, 0);
  EXPECT_LT(mirrored, count);
}

// Commands name an object by scene path and a method by component, and paths also serve as
// arguments. The replies are text: slot 1 on this line gives x = 1, hence "1,0,-5".
TEST_F(SoldierTest, TheConsoleStagesAFightOnASoldier) {
  Console console;
  RegisterSceneCommands(console, world, &loader);
  world.CreateObject("Hero")->transform()->SetPosition({2, 0, 2});
  BezierCurve* line = Line("DefendLine", {0, 0, -5}, {-10, 0, 0}, {10, 0, 0});
  (void)line;
  Soldier s = Make(Layer::Enemy, {0, 0, 0});
  s.go->name = "Foe";
  s.c->posIndex = 1;

  ConsoleResult r = console.Execute("call /Foe NPCController.SetPositionOnPath /DefendLine");
  EXPECT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "1,0,-5");
  r = console.Execute("call /Foe NPCController.AttackedByPlayer /Hero");
  EXPECT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "Override");
  // A path that matches no object makes the command fail; the soldier is not sent after a missing
  // target.
  EXPECT_FALSE(console.Execute("call /Foe NPCController.AttackedByPlayer /Nobody").ok);
  r = console.Execute("call /Foe ALife.SetHealth 12");
  EXPECT_TRUE(r.ok) << r.text;
  // Damage equal to the remaining health brings it to exactly zero, which must count as death.
  r = console.Execute("call /Foe ALife.TakeDamage 12");
  EXPECT_TRUE(r.ok) << r.text;
  EXPECT_TRUE(s.c->isDead);
}

// Every soldier template loads, sits on its side's layer, and lives and dies as a soldier.
TEST_F(SoldierTest, EverySoldierTemplateLoadsAndPlaysItsPart) {
  store.SetInt("PlayerHealthLevel", 4);
  const std::string dir = AssetRoot() + "/templates/soldiers";
  std::vector<std::string> names;
  // Templates are found by listing the folder, so a new one is tested without touching this code.
  // Its name has to follow side_kind, as the checks below read both parts from it.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  // binary_search needs sorted names, and directory order is unspecified; sorting also keeps the
  // run order stable.
  std::sort(names.begin(), names.end());
  for (const char* side : {"player", "enemy"})
    for (const char* kind : {"swordsman", "archer", "horseman", "tank", "fighter"})
      EXPECT_TRUE(std::binary_search(names.begin(), names.end(), std::string(side) + "_" + kind))
          << side << " " << kind << " is missing";

  float x = -40;
  for (const std::string& name : names) {
    std::vector<std::string> errors;
    GameObject* tmpl = loader.Template("soldiers/" + name, &errors);
    ASSERT_TRUE(tmpl) << name;
    for (const std::string& e : errors) ADD_FAILURE() << e;
    // Matches the prefix only. A name that does not start with "enemy_" is held to the player
    // side's rules.
    const bool enemy = name.rfind("enemy_", 0) == 0;
    EXPECT_EQ(tmpl->layer(), enemy ? Layer::Enemy : Layer::Player) << name;
    EXPECT_EQ(tmpl->tag, enemy ? "Enemy" : "Player") << name;

    const float px = x;
    // Each template gets a lane 10 units wide, enough for its own line, which reaches 4 units to
    // either side.
    x += 10;
    GameObject* go = world.Instantiate(*tmpl, {px, 0, 30}, Quaternion::identity());
    auto* c = go->GetComponent<NPCController>();
    ASSERT_TRUE(c) << name;
    // Turns the file name into the enum name: "enemy_archer" is cut after the underscore to
    // "archer", then capitalised to "Archer".
    EXPECT_EQ(std::string(EnumName(c->npcType)), [&] {
      std::string k = name.substr(name.find('_') + 1);
      k[0] = static_cast<char>(std::toupper(k[0]));
      return k;
    }()) << name;
    EXPECT_TRUE(c->life && c->navmeshMovement && c->animator) << name;
    EXPECT_TRUE(c->animator->bound()) << name << ": its animator controller loaded";
    EXPECT_TRUE(go->GetComponent<NavMeshAgent>() && go->GetComponent<CapsuleCollider>()) << name;
    auto* ragdoll = go->GetComponent<Ragdoll>();
    ASSERT_TRUE(ragdoll) << name;
    EXPECT_FALSE(ragdoll->bodies.empty()) << name;
    EXPECT_EQ(ragdoll->animator.get(), c->animator.get()) << name;
    auto* relay = go->GetComponentInChildren<SendTriggerEventUpward3D>();
    ASSERT_TRUE(relay) << name << ": front trigger";
    auto* front = relay->GetComponent<BoxCollider>();
    EXPECT_TRUE(front && front->isTrigger) << name;
    EXPECT_EQ(name.find("horseman") != std::string::npos, go->GetComponent<HorsemanController>() != nullptr) << name;

    const bool jet = c->npcType == NPCType::Fighter;
    EXPECT_EQ(go->GetComponent<NavMeshAgent>()->enabled(), !jet) << name << ": a jet lands before it walks";
    c->SetNavAgent(true);  // as its spawner does
    world.Step(kFrame);
    // At level 4 an enemy starts with 4 * 3 + 40 = 52, while a player soldier keeps the 40 from
    // its template.
    EXPECT_EQ(c->life->Health(), enemy ? 4 * 3 + 40 : 40) << name;
    BezierCurve* line = Line("Line", {px, 0, 25}, {-4, 0, 0}, {4, 0, 0});
    c->posIndex = 0;
    // Ready is needed for the turn on arrival. The walk from z 30 to z 25 runs at yaw 180, so a
    // player soldier has to turn right round to end at 0.
    c->state = NPCState::Ready;
    c->SetPositionOnPath(line);
    Run(4.0f);
    ExpectNear(go->transform()->position(), {px, 0, 25}, 1.5f, name + " walked to its slot");
    EXPECT_LT(YawGap(YawOf(go), enemy ? 180.0f : 0.0f), 1.0f) << name << " faces the other side";

    Ref<GameObject> body = go;
    c->life->TakeDamage(1000);
    ragdoll->ApplyForce({1, 0, 0});
    // Just past the ten seconds after which a dead soldier is removed.
    Run(10.5f);
    EXPECT_FALSE(body) << name << ": removed after its death";
  }
}

// The player's character walks through a rank of its own soldiers, as on the way to the bridge
// past its defend line, and is stopped by a rank of the enemy's.
TEST_F(SoldierTest, ThePlayersCharacterPassesThroughItsOwnSoldiersAndNotTheEnemys) {
  GameObject* player = world.CreateDetached("Player");
  player->tag = "Player";
  player->SetLayer(Layer::Player);
  auto* mover = player->AddComponent<CharacterController>();
  // Half the height above the origin: 0.9 - 1.8 / 2 = 0, so the capsule's foot is level with the
  // object's position.
  mover->center = {0, 0.9f, 0};
  mover->radius = 0.35f;
  mover->height = 1.8f;
  auto* health = player->AddComponent<PlayerLife>();
  GameObject* director = world.CreateDetached("Director");
  director->AddComponent<DataManager>()->playerLife = health;
  world.Spawn(director);
  struct Case {
    const char* soldier;
    bool passes;
  } cases[] = {{"player_swordsman", true},
               {"player_archer", true},
               {"player_tank", true},
               {"enemy_swordsman", false},
               {"enemy_archer", false}};
  float x = -40;
  bool spawned = false;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.soldier);
    std::vector<std::string> errors;
    GameObject* t = loader.Template(std::string("soldiers/") + k.soldier, &errors);
    ASSERT_TRUE(t);
    // A rank across the way, shoulder to shoulder, standing still.
    std::vector<GameObject*> rank;
    // Five soldiers from x - 1.8 to x + 1.8, with the middle one straight in the character's path.
    for (int i = -2; i <= 2; ++i) {
      GameObject* s = world.Instantiate(*t, {x + static_cast<float>(i) * 0.9f, 0, 0}, Quaternion::identity());
      // With the agent off, the rank holds its place and cannot walk out of the way.
      s->GetComponent<NPCController>()->SetNavAgent(false);
      rank.push_back(s);
    }
    player->transform()->SetPosition({x, 0, -5});
    // One character serves all the cases: it is spawned once, then moved back to z -5 in front of
    // each new rank.
    if (!spawned) world.Spawn(player);
    spawned = true;
    world.Step(kFrame);
    // Unhindered, 3 s at 5 m/s is 15 units, from z -5 to 10. Passing the rank at z 0 therefore
    // clears the limit of 5 easily, while a blocked character stays short of -0.5.
    for (int i = 0; i < 180; ++i) {  // 3 s at 5 m/s
      mover->SimpleMove({0, 0, 5});
      world.Step(kFrame);
    }
    const float z = player->transform()->position().z;
    if (k.passes) {
      EXPECT_GT(z, 5) << "held up by its own army";
    } else {
      EXPECT_LT(z, -0.5f) << "walked through the enemy";
    }
    for (GameObject* s : rank) world.Destroy(s);
    x += 20;
  }
}
