/*
 * Checks how soldiers fight by giving them orders or animation callbacks in a stepped world, then
 * reading back health, heading, destination, animator flags and pooled shots. The fixture lays a
 * flat ground, fixes the random seed and records the damage events of the player's side in deals.
 * The earlier tests assemble a soldier with Make and set targets around it; the later ones
 * instantiate soldier templates through the scene loader. Orders go in through DoAttack, and
 * DisableAttack ends the shooting or swinging loop, so that the next order counts as a new one.
 * The rows of a case table share one world and are therefore placed apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "battle/BowAttack.h"
#include "battle/FighterAttack.h"
#include "battle/HorseAttack.h"
#include "battle/IAttack.h"
#include "battle/NPCController.h"
#include "battle/NavmeshMovement.h"
#include "battle/RifleManAttack.h"
#include "battle/ShieldManAttack.h"
#include "battle/ShotgunAttack.h"
#include "battle/SwordAttack.h"
#include "battle/TankAttack.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/NPCLife.h"
#include "core/ObjectLife.h"
#include "core/SendTriggerEventUpward3D.h"
#include "platform/base/kv_store.h"
#include "platform/base/random.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/pool.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "player/FirePistol.h"
#include "player/FireShotgun.h"
#include "player/Projectile.h"
#include "player/Rifle.h"
#include "player/Shotgun.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using test::kFrame;

std::string AssetRoot() { return std::string(BF_SOURCE_DIR) + "/assets"; }

float YawOf(const Transform* t) { return t->eulerAngles().y; }
// The gap is taken round the circle and without sign: 359 and 1 degrees are 2 apart, not 358.
float YawGap(float a, float b) { return std::fabs(Mathf::DeltaAngle(a, b)); }

void ExpectNear(const Vector3& got, const Vector3& want, float tolerance, const std::string& what) {
  EXPECT_LT(Vector3::Distance(got, want), tolerance)
      << what << ": got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x << ", " << want.y << ", "
      << want.z << ")";
}

// One damage event as it was raised: how much, and where. The tests compare both with the blow
// that caused it.
struct DamageDeal {
  int amount;
  Vector3 at;
};

// A soldier built in code: agent, life, movement, controller, one attack, a model with its
// animator, a front trigger ahead of it and a weapon point on the model.
struct Soldier {
  // These are plain pointers to objects that live in the world, so they hold only until the
  // soldier is destroyed there.
  GameObject* go = nullptr;
  NPCController* c = nullptr;
  NavmeshMovement* movement = nullptr;
  NavMeshAgent* agent = nullptr;
  NPCLife* life = nullptr;
  Animator* animator = nullptr;
  IAttack* attack = nullptr;
  GameObject* model = nullptr;
  GameObject* weapon = nullptr;  // bow or gun
  GameObject* front = nullptr;
  BoxCollider* frontBox = nullptr;
};

using AttackFactory = std::function<IAttack*(GameObject* root)>;

// Weapon points named by the attack, set by the test after construction.
void PointAt(IAttack* a, GameObject* weapon) {
  // A cast to a class the attack does not have gives null and is skipped, so a SwordAttack passes
  // through untouched and Make can call this for whatever attack it built.
  if (auto* b = dynamic_cast<BowAttack*>(a)) b->bowPoint = weapon;
  if (auto* h = dynamic_cast<HorseAttack*>(a)) h->bowPoint = weapon;
  if (auto* r = dynamic_cast<RifleManAttack*>(a)) r->gunPoint = weapon;
  if (auto* p = dynamic_cast<ShieldManAttack*>(a)) p->gunPoint = weapon;
  if (auto* g = dynamic_cast<ShotgunAttack*>(a)) g->gunPoint = weapon;
}

class Attacks : public test::WorldFixture {
 protected:
  void SetUp() override {
    // A fixed seed makes draws from the global generator repeat from run to run.
    GlobalRandom().InitState(5);
    EventsController::OnPlayerDamageDealEvent.Subscribe(this, 0, [this](int n, Vector3 at) {
      deals.push_back({n, at});
    });
    GameObject* ground = world.CreateDetached("Ground");
    // The area is 200 by 200 around the origin, so soldiers can walk from -100 to 100 on both
    // axes. The rows of each table have to stay inside it.
    ground->AddComponent<NavMeshSurface>()->areas.push_back({{0, 0, 0}, {200, 0, 200}, 0, false, true});
    world.Spawn(ground);
    // A frame with the ground alone, so the surface is in place before the first agent arrives.
    world.Step(kFrame);
  }

  // A failed load is reported as a test failure with the loader's first message, and null goes
  // back to the caller; the test itself is not stopped.
  std::shared_ptr<const AnimatorController> AnimatorNamed(const std::string& name) {
    std::vector<std::string> errors;
    auto c = loader.Animator(name, &errors);
    EXPECT_TRUE(c) << name << (errors.empty() ? "" : ": " + errors[0]);
    return c;
  }

  // Assembles the soldier detached, spawns it whole and steps one frame, so its components have
  // started by the time it is returned. The layer decides the side: Player gives a soldier that
  // attacks Enemy, anything else the reverse. The attack comes from the factory, which may set
  // fields that must be there before the start. modelOffset moves the model, and the weapon with
  // it, away from the root.
  Soldier Make(int layer, Vector3 position, const AttackFactory& make, const std::string& animatorName,
               Vector3 modelOffset = {}) {
    Soldier s;
    s.go = world.CreateDetached("Soldier" + std::to_string(++made));
    s.go->SetLayer(layer);
    s.go->tag = layer == Layer::Player ? "Player" : "Enemy";
    s.go->transform()->SetPosition(position);
    s.agent = s.go->AddComponent<NavMeshAgent>();
    s.agent->speed = 6;
    s.agent->acceleration = 40;
    s.agent->angularSpeed = 720;
    s.agent->stoppingDistance = 0.3f;
    s.agent->radius = 0.4f;
    auto* capsule = s.go->AddComponent<CapsuleCollider>();
    capsule->center = {0, 1, 0};
    capsule->radius = 0.35f;
    // Kinematic, so forces and gravity leave the body to the agent that walks it.
    s.go->AddComponent<Rigidbody>()->isKinematic = true;
    s.life = s.go->AddComponent<NPCLife>();
    s.life->health = 40;
    s.movement = s.go->AddComponent<NavmeshMovement>();
    s.c = s.go->AddComponent<NPCController>();
    s.attack = make(s.go);
    // Mask and tag both name the other side and have to agree: the front trigger counts opponents
    // by the tag, while attackLayer is worked out from the mask at the start.
    s.attack->attackMask = Layer::MaskOf(layer == Layer::Player ? Layer::Enemy : Layer::Player);
    s.attack->attackTag = layer == Layer::Player ? "Enemy" : "Player";
    s.model = world.CreateDetached("Model", s.go);
    s.model->transform()->SetLocalPosition(modelOffset);
    s.animator = s.model->AddComponent<Animator>();
    s.animator->controller = AnimatorRef{animatorName, AnimatorNamed(animatorName)};
    s.c->animator = s.animator;
    s.weapon = world.CreateDetached("Weapon", s.model);
    s.weapon->transform()->SetLocalPosition({0, 1.2f, 0.4f});
    s.weapon->SetActive(false);  // the attack shows it at start
    PointAt(s.attack, s.weapon);
    s.front = world.CreateDetached("FrontTrigger", s.go);
    s.front->SetLayer(Layer::IgnoreRaycast);
    // With the size set below, the box reaches from 0.2 to 1.6 ahead of the root, 0.6 to either
    // side and from the ground up to 2. Targets meant to be struck are placed within these bounds.
    s.front->transform()->SetLocalPosition({0, 1, 0.9f});
    s.frontBox = s.front->AddComponent<BoxCollider>();
    s.frontBox->size = {1.2f, 2, 1.4f};
    s.frontBox->isTrigger = true;
    s.front->AddComponent<SendTriggerEventUpward3D>();
    s.attack->frontCollider = s.frontBox;
    world.Spawn(s.go);
    world.Step(kFrame);  // start
    return s;
  }

  // A plain target: something of a side with health and a solid collider.
  ALife* Target(const std::string& name, int layer, Vector3 at, Vector3 size = {1, 2, 1}) {
    // Has neither agent nor controller, so it stands where it is put and never strikes back. The
    // collider's centre is raised by 1, which makes the default box of height 2 stand on the
    // ground.
    GameObject* go = world.CreateObject(name);
    go->tag = layer == Layer::Player ? "Player" : "Enemy";
    go->SetLayer(layer);
    go->transform()->SetPosition(at);
    auto* box = go->AddComponent<BoxCollider>();
    box->center = {0, 1, 0};
    box->size = size;
    auto* life = go->AddComponent<ObjectLife>();
    life->health = 100;
    return life;
  }

  // Left detached, since it serves only as the template the firing recipes copy. The box is a
  // trigger and gravity is off, so a shot keeps its line and reports what it touches without
  // pushing it.
  GameObject* BulletTemplate() {
    GameObject* b = world.CreateDetached("Bullet");
    auto* box = b->AddComponent<BoxCollider>();
    box->size = {0.2f, 0.2f, 0.4f};
    box->isTrigger = true;
    b->AddComponent<Rigidbody>()->useGravity = false;
    b->AddComponent<Projectile>();
    return b;
  }

  // Goes by the world's clock in whole frames, so it may run over by less than one frame. Checks
  // around a timed event therefore leave a wider margin than that.
  void Run(float seconds) {
    const float end = world.time().time + seconds;
    while (world.time().time < end) world.Step(kFrame);
  }

  SceneLoader loader{world, AssetRoot()};
  std::vector<DamageDeal> deals;
  int made = 0;
};

template <class A>
AttackFactory Add() {
  // Hands back a factory instead of a component, so a case table can name an attack class and Make
  // can add it later to the object it is building.
  return [](GameObject* go) { return go->AddComponent<A>(); };
}

}  // namespace

TEST(AttackLayer, IsTheHighestLayerOfTheMask) {
  // Player and Enemy are bits 6 and 7, so both together give 7. Bit 31 makes the int negative and
  // must still be found, and a mask with no bit set gives -1.
  struct Case {
    int mask;
    int layer;
  } cases[] = {{Layer::Mask::Player, 6},
               {Layer::Mask::Enemy, 7},
               {Layer::Mask::Player | Layer::Mask::Enemy, 7},
               {1, 0},
               {static_cast<int>(1u << 31), 31},
               {0, -1}};
  for (const Case& k : cases) EXPECT_EQ(IAttack::LayerOfMask(k.mask), k.layer) << "mask " << k.mask;
}

TEST_F(Attacks, StartSetsUpTheBaseAndShowsTheWeapon) {
  Soldier s = Make(Layer::Player, {0, 0, 0}, Add<BowAttack>(), "archer");
  Soldier t = Make(Layer::Enemy, {10, 0, 0}, Add<RifleManAttack>(), "gunner");
  EXPECT_TRUE(s.weapon->activeSelf() && t.weapon->activeSelf()) << "bow and gun shown";
  EXPECT_EQ(s.attack->controller.get(), s.c);
  // Make hands the animator to the controller and not to the attack, so the attack must have
  // fetched it at its start.
  EXPECT_EQ(s.attack->animator.get(), s.animator);
  EXPECT_FLOAT_EQ(s.animator->GetFloat("Rand"), 0.2f);
  EXPECT_EQ(s.attack->attackLayer, Layer::Enemy);
  EXPECT_EQ(t.attack->attackLayer, Layer::Player);
  EXPECT_EQ(static_cast<BowAttack*>(s.attack)->navmeshMovement.get(), s.movement);
  EXPECT_EQ(s.c->attack.get(), s.attack) << "the controller forwards its orders here";

  // A horseman sits its horse; a shield man starts 2 points down, with the health notification.
  Soldier h = Make(Layer::Player, {0, 0, 20}, Add<HorseAttack>(), "horseman");
  EXPECT_TRUE(h.animator->GetBool("OnHorse"));

  int notified = 0;
  // Put together by hand because the health listener has to be subscribed before the start, and
  // Make returns only after it. Gun and shield begin hidden, so that finding them active shows the
  // start's work.
  GameObject* go = world.CreateDetached("ShieldMan");
  go->SetLayer(Layer::Player);
  auto* life = go->AddComponent<NPCLife>();
  life->health = 40;
  life->OnHealthChangeEvent.Subscribe(this, 0, [&notified] { ++notified; });
  go->AddComponent<NPCController>();
  auto* shield = go->AddComponent<ShieldManAttack>();
  GameObject* gun = world.CreateDetached("Gun", go);
  GameObject* board = world.CreateDetached("Shield", go);
  gun->SetActive(false);
  board->SetActive(false);
  shield->gunPoint = gun;
  shield->shieldPoint = board;
  world.Spawn(go);
  world.Step(kFrame);
  EXPECT_EQ(life->health, 38.0f) << "2 below its template's 40";
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(gun->activeSelf() && board->activeSelf());
  // The listener holds a reference to the local counter, so it is removed before that counter goes
  // out of scope.
  life->OnHealthChangeEvent.Unsubscribe(this, 0);
}

// Every ranged member: when it shoots, when a soldier that cannot walk gives up, when it walks and
// how far. Targets lie straight ahead along +z.
TEST_F(Attacks, RangedMembersShootAndCloseInByTheirOwnRangesAndSteps) {
  // Rows come from either side of a limit. An archer that can walk goes 15 nearer from 35 away but
  // stays put at 25; one that cannot walk still shoots at 39 and gives up at 45. The rows that
  // walk also shoot on the same order, so closing in does not put off the volley.
  struct Case {
    const char* what;
    AttackFactory make;
    const char* animator;
    float distance;
    bool canWalk;
    bool shoots;
    float step;  // 0: stays where it is
  } cases[] = {
      {"archer 35", Add<BowAttack>(), "archer", 35, true, true, 15},
      {"archer 25", Add<BowAttack>(), "archer", 25, true, true, 0},
      {"archer 45, cannot walk", Add<BowAttack>(), "archer", 45, false, false, 0},
      {"archer 39, cannot walk", Add<BowAttack>(), "archer", 39, false, true, 0},
      {"horseman 45, cannot walk", Add<HorseAttack>(), "horseman", 45, false, true, 0},
      {"horseman 55, cannot walk", Add<HorseAttack>(), "horseman", 55, false, false, 0},
      {"horseman 35", Add<HorseAttack>(), "horseman", 35, true, true, 13},
      {"rifleman 35", Add<RifleManAttack>(), "gunner", 35, true, true, 10},
      {"rifleman 25", Add<RifleManAttack>(), "gunner", 25, true, true, 0},
      {"rifleman 35, cannot walk", Add<RifleManAttack>(), "gunner", 35, false, false, 0},
      {"shield man 25", Add<ShieldManAttack>(), "gunner", 25, true, true, 10},
      {"shield man 25, cannot walk", Add<ShieldManAttack>(), "gunner", 25, false, false, 0},
      {"shield man 15", Add<ShieldManAttack>(), "gunner", 15, true, true, 0},
      {"shotgun 25", Add<ShotgunAttack>(), "gunner", 25, true, true, 12},
      {"shotgun 25, cannot walk", Add<ShotgunAttack>(), "gunner", 25, false, false, 0},
      {"shotgun 15, cannot walk", Add<ShotgunAttack>(), "gunner", 15, false, true, 0},
  };
  // Sixteen rows, 12 apart from x = -90, end at x = 90, still inside the ground's edge at 100.
  float x = -90;
  for (const Case& k : cases) {
    const Vector3 at{x, 0, 10};
    x += 12;
    Soldier s = Make(Layer::Player, at, k.make, k.animator);
    if (!k.canWalk) s.c->SetNavAgent(false);
    // Taken before the order, to show that a soldier already in range is not given a new
    // destination.
    const Vector3 before = s.agent->destination();
    s.c->DoAttack(at + Vector3{0, 0, k.distance});
    EXPECT_EQ(s.animator->GetBool("BowAttack"), k.shoots) << k.what;
    if (k.step > 0) {
      ExpectNear(s.agent->destination(), at + Vector3{0, 0, k.step}, 0.05f, k.what);
    } else if (k.canWalk) {
      // Only asked of soldiers that can walk; for one whose agent was switched off, the
      // destination is left unchecked.
      ExpectNear(s.agent->destination(), before, 0.05f, std::string(k.what) + ": stands and shoots");
    }
    s.c->DisableAttack();
    EXPECT_FALSE(s.animator->GetBool("BowAttack")) << k.what << ": the loop stops before the next order";
  }
}

// The mounted archer measures its advance from the rider, here 2 units ahead of the horse's root.
TEST_F(Attacks, AHorsemanMeasuresItsAdvanceFromTheRider) {
  // Both models sit 2 ahead of their roots, so the same offset must change the horseman's
  // reckoning and leave the archer's alone.
  Soldier h = Make(Layer::Player, {0, 0, 0}, Add<HorseAttack>(), "horseman", {0, 0, 2});
  Soldier a = Make(Layer::Player, {10, 0, 0}, Add<BowAttack>(), "archer", {0, 0, 2});
  const Vector3 before = h.agent->destination();
  h.c->DoAttack({0, 0, 31});  // 31 from the root, 29 from the rider
  ExpectNear(h.agent->destination(), before, 0.05f, "within 30 of the rider");
  a.c->DoAttack({10, 0, 31});
  ExpectNear(a.agent->destination(), {10, 0, 15}, 0.05f, "the archer measures from itself");
  h.c->DoAttack({0, 0, 40});
  // The rider is at z = 2, and 13 on from there is 15. Measured from the horse's root the
  // destination would have been 13.
  ExpectNear(h.agent->destination(), {0, 0, 15}, 0.05f, "13 on from the rider");
}

// Who turns to the target, and when: on a new volley only, or on every order while shooting.
TEST_F(Attacks, ShootersTurnOnANewVolleyOrOnEveryOrder) {
  struct Case {
    const char* what;
    AttackFactory make;
    const char* animator;
    bool turnsEveryOrder;
  } cases[] = {
      {"archer", Add<BowAttack>(), "archer", false},
      {"shield man", Add<ShieldManAttack>(), "gunner", false},
      {"rifleman", Add<RifleManAttack>(), "gunner", true},
      {"shotgun", Add<ShotgunAttack>(), "gunner", true},
  };
  float x = -60;
  for (const Case& k : cases) {
    const Vector3 at{x, 0, 40};
    x += 20;
    Soldier s = Make(Layer::Player, at, k.make, k.animator);
    s.c->DoAttack(at + Vector3{8, 3, 0});  // east, above: only the heading follows
    // Facing starts at 0, along +z, so east reads as 90. The target is 3 higher, and a turn that
    // followed the height would tilt forward off the level.
    EXPECT_LT(YawGap(YawOf(s.go->transform()), 90), 0.5f) << k.what << ": a new volley turns";
    EXPECT_LT(std::fabs(s.go->transform()->forward().y), 1e-4f) << k.what << ": no pitch";
    // The loop is still running, so this is not a new volley: the rifleman and the shotgun turn on
    // to 270 while the archer and the shield man stay at 90. DisableAttack then ends the loop, and
    // the order to the south turns all four to 180.
    s.c->DoAttack(at + Vector3{-8, 0, 0});  // west, without stopping the loop
    EXPECT_LT(YawGap(YawOf(s.go->transform()), k.turnsEveryOrder ? 270.0f : 90.0f), 0.5f) << k.what;
    s.c->DisableAttack();
    s.c->DoAttack(at + Vector3{0, 0, -8});  // south, a new volley
    EXPECT_LT(YawGap(YawOf(s.go->transform()), 180), 0.5f) << k.what;
  }

  // The horseman turns its rider, not the horse.
  Soldier h = Make(Layer::Player, {60, 0, 40}, Add<HorseAttack>(), "horseman");
  h.c->DoAttack({68, 0, 40});
  EXPECT_LT(YawGap(YawOf(h.model->transform()), 90), 0.5f);
  EXPECT_LT(YawGap(YawOf(h.go->transform()), 0), 0.5f);
  h.c->DoAttack({52, 0, 40});
  // A second order with the loop still on leaves the rider at 90, as it leaves the archer.
  EXPECT_LT(YawGap(YawOf(h.model->transform()), 90), 0.5f) << "only on a new volley";
}

// The front trigger: opponents are counted by tag, the loop runs while one is inside, the dead start
// nothing but still count exits.
TEST_F(Attacks, TheFrontTriggerCountsOpponentsAndMayFallBelowZero) {
  Soldier s = Make(Layer::Player, {0, 0, 0}, Add<SwordAttack>(), "soldier");
  ALife* a = Target("A", Layer::Enemy, {30, 0, 0});
  ALife* b = Target("B", Layer::Enemy, {-30, 0, 0});
  ALife* friendly = Target("Friend", Layer::Player, {0, 0, 30});
  // Enters and exits are called on the relay by hand. The targets stand 30 away and no frame is
  // stepped after Make, so physics adds no contacts of its own and the count moves only with these
  // calls.
  auto* relay = s.front->GetComponent<SendTriggerEventUpward3D>();
  Collider* ca = a->GetComponent<Collider>();
  Collider* cb = b->GetComponent<Collider>();

  relay->OnTriggerEnter(friendly->GetComponent<Collider>());
  EXPECT_EQ(s.attack->colFound, 0) << "the own side is not counted";
  EXPECT_FALSE(s.animator->GetBool("SwordAttack"));

  relay->OnTriggerEnter(ca);
  EXPECT_EQ(s.attack->colFound, 1);
  EXPECT_TRUE(s.animator->GetBool("SwordAttack"));
  EXPECT_LT(YawGap(YawOf(s.go->transform()), 90), 0.5f) << "faces the newcomer";
  ExpectNear(s.agent->destination(), {30, 0, 0}, 0.05f, "walks to it");
  relay->OnTriggerEnter(cb);
  // Two inside, then the first one leaves: 2 - 1 = 1, and the swing has to go on for the one that
  // stayed.
  relay->OnTriggerExit(ca);
  EXPECT_EQ(s.attack->colFound, 1);
  EXPECT_TRUE(s.animator->GetBool("SwordAttack")) << "one opponent is still inside";
  relay->OnTriggerExit(cb);
  EXPECT_EQ(s.attack->colFound, 0);
  EXPECT_FALSE(s.animator->GetBool("SwordAttack"));

  // Dead: the enter is not counted, the exit is.
  s.life->TakeDamage(1000);
  relay->OnTriggerEnter(ca);
  EXPECT_EQ(s.attack->colFound, 0);
  EXPECT_FALSE(s.animator->GetBool("SwordAttack"));
  relay->OnTriggerExit(ca);
  // With the enter skipped and the exit taken, 0 becomes -1. The count is a balance of enters and
  // exits, not a head count, so whether someone is in front has to be asked as greater than 0, not
  // as unequal to 0.
  EXPECT_EQ(s.attack->colFound, -1);
}

TEST_F(Attacks, ShootersAnswerTheFrontTriggerAndTheRiderIgnoresIt) {
  struct Case {
    const char* what;
    AttackFactory make;
    const char* animator;
    bool answers;
  } cases[] = {
      {"archer", Add<BowAttack>(), "archer", true},           {"rifleman", Add<RifleManAttack>(), "gunner", true},
      {"shield man", Add<ShieldManAttack>(), "gunner", true}, {"shotgun", Add<ShotgunAttack>(), "gunner", true},
      {"horseman", Add<HorseAttack>(), "horseman", false},
  };
  // The foe shares the shooters' z, and the last shooter stands at x = 20, so the heading to it is
  // exactly 90 for each. The horseman, which ignores the trigger, keeps its 0.
  ALife* foe = Target("Foe", Layer::Enemy, {40, 0, -60});  // east of every shooter
  Collider* other = foe->GetComponent<Collider>();
  float x = -60;
  for (const Case& k : cases) {
    Soldier s = Make(Layer::Player, {x, 0, -60}, k.make, k.animator);
    x += 20;
    auto* relay = s.front->GetComponent<SendTriggerEventUpward3D>();
    relay->OnTriggerEnter(other);
    EXPECT_EQ(s.animator->GetBool("BowAttack"), k.answers) << k.what;
    EXPECT_LT(YawGap(YawOf(s.go->transform()), k.answers ? 90.0f : 0.0f), 0.5f) << k.what;
    relay->OnTriggerExit(other);
    EXPECT_FALSE(s.animator->GetBool("BowAttack")) << k.what;
  }
}

// A swing lands at the swing's hit frame only, on one collider of the other side in the front box.
TEST_F(Attacks, TheSwordHitsOneOpponentAtTheHitFrameOfEachSwing) {
  Soldier s = Make(Layer::Player, {0, 0, 0}, Add<SwordAttack>(), "soldier");
  // Both targets fit inside the front box at once, 0.3 to either side and 1.0 ahead, so a swing
  // that struck everything in reach would take 20.
  ALife* a = Target("A", Layer::Enemy, {0.3f, 0, 1.0f}, {0.4f, 2, 0.4f});
  ALife* b = Target("B", Layer::Enemy, {-0.3f, 0, 1.0f}, {0.4f, 2, 0.4f});
  s.c->SetNavAgent(false);  // stand still, and swing only when told: the test is about the swing
  s.front->GetComponent<SendTriggerEventUpward3D>()->SetEnabled(false);
  world.Step(kFrame);

  s.animator->SetBool("SwordAttack", true);
  // The looks come 0.3, 0.7 and 1.6 s after the flag is set. A swing lasts 0.9 s, so the first hit
  // falls between the first two looks and the second hit before the third.
  Run(0.3f);
  EXPECT_EQ(a->health + b->health, 200.0f) << "nothing before the hit frame";
  Run(0.4f);
  // The healths are added up because either target may be the one struck; the next check shows
  // that the other one kept its full 100.
  EXPECT_EQ(a->health + b->health, 190.0f) << "one swing, one target, 10";
  EXPECT_TRUE(a->health == 100.0f || b->health == 100.0f);
  ASSERT_EQ(deals.size(), 1u);
  EXPECT_EQ(deals[0].amount, 10);
  Run(0.9f);
  EXPECT_EQ(a->health + b->health, 180.0f) << "the next swing";
  s.animator->SetBool("SwordAttack", false);
  // Long enough for two more swings of 0.9 s, had the loop gone on.
  Run(2.0f);
  EXPECT_EQ(a->health + b->health, 180.0f) << "no loop, no hits";
}

TEST_F(Attacks, ASwingHurtsWhatHasHealthAndOnlyThePlayersSideTellsOfIt) {
  struct Case {
    const char* what;
    int side;
    bool withHealth;
    bool raises;
  } cases[] = {
      {"player's swordsman", Layer::Player, true, true},
      {"enemy swordsman", Layer::Enemy, true, false},
      {"player's swordsman on a wall without health", Layer::Player, false, false},
  };
  float x = -40;
  for (const Case& k : cases) {
    deals.clear();
    // Make always faces a soldier along +z, whichever side it is on, so the same target offset
    // works for both sides.
    Soldier s = Make(k.side, {x, 0, 0}, Add<SwordAttack>(), "soldier");
    s.c->SetNavAgent(false);
    s.front->GetComponent<SendTriggerEventUpward3D>()->SetEnabled(false);
    const int other = k.side == Layer::Player ? Layer::Enemy : Layer::Player;
    ALife* t = Target(std::string("T") + k.what, other, {x + 0.6f, 0, 1.2f});
    // Only the life component goes; the object stays with its collider and layer as something
    // solid to strike. From here on t must not be read in this row, hence the check on withHealth
    // further down.
    if (!k.withHealth) world.Destroy(t);
    world.Step(kFrame);
    // Called directly in place of the swing's animation event, so exactly one blow lands and there
    // is no clip to wait for.
    static_cast<SwordAttack*>(s.attack)->SwordAttackCallback();
    // The target is 0.6 aside and 1.2 ahead, about 27 degrees off the starting heading, so more
    // than 5 shows a real turn.
    EXPECT_GT(YawOf(s.go->transform()), 5.0f) << k.what << ": turned to the target";
    if (k.withHealth) {
      EXPECT_EQ(t->health, 90.0f) << k.what;
    }
    ASSERT_EQ(deals.size(), k.raises ? 1u : 0u) << k.what;
    if (k.raises) {
      EXPECT_EQ(deals[0].amount, 10);
      ExpectNear(deals[0].at, {x + 0.6f, 0, 1.2f}, 1e-3f, "at the target");
    }
    x += 20;
  }

  // Nothing in the box: nothing happens.
  Soldier s = Make(Layer::Player, {40, 0, 0}, Add<SwordAttack>(), "soldier");
  deals.clear();
  // No target stands near x = 40, so the blow finds an empty box: no event, no turn, and no
  // failure on having nobody to strike.
  static_cast<SwordAttack*>(s.attack)->SwordAttackCallback();
  EXPECT_TRUE(deals.empty());
  EXPECT_LT(YawGap(YawOf(s.go->transform()), 0), 0.5f);

  // A swing still playing out as its swordsman falls lands nothing.
  Soldier fallen = Make(Layer::Player, {60, 0, 0}, Add<SwordAttack>(), "soldier");
  fallen.front->GetComponent<SendTriggerEventUpward3D>()->SetEnabled(false);
  // The survivor stands 1.2 ahead, well inside the box, so only the swordsman's death can account
  // for its untouched health. The relay is off, so the frame below does not set off a swing
  // beforehand.
  ALife* t = Target("Survivor", Layer::Enemy, {60, 0, 1.2f});
  world.Step(kFrame);
  fallen.life->TakeDamage(1000);
  static_cast<SwordAttack*>(fallen.attack)->SwordAttackCallback();
  EXPECT_EQ(t->health, 100.0f);
  EXPECT_TRUE(deals.empty());
}

// The archer's release: an arrow from the bow, flying at 15 towards the last ordered position,
// of the archer's side, back in the pool after 5 s unless it hits first.
TEST_F(Attacks, ArrowsFlyFromTheBowAndHurtTheFirstOpponentTheyTouch) {
  std::vector<std::string> errors;
  GameObject* arrow = loader.Template("arrow", &errors);
  ASSERT_TRUE(arrow) << (errors.empty() ? "" : errors[0]);
  Soldier s = Make(
      Layer::Player, {0, 0, 0},
      [arrow](GameObject* go) {
        auto* b = go->AddComponent<BowAttack>();
        // Given inside the factory because the bow fills its pool from this template as the
        // soldier comes in; after Make returns it would be too late for the count checked below.
        b->arrowTemplate = TemplateRef{"arrow", arrow};
        return b;
      },
      "archer");
  auto* bow = static_cast<BowAttack*>(s.attack);
  bow->bowPoint = s.weapon;
  s.c->SetNavAgent(false);
  ALife* foe = Target("Foe", Layer::Enemy, {0, 0, 9});
  world.Step(kFrame);
  // The archer's arrows are made as it comes in, not when it shoots.
  const size_t held = static_cast<size_t>(kArrowsPerBow);
  EXPECT_EQ(world.pool().FreeCount(*arrow), held);

  // Counts only projectiles active in the world. An arrow resting in the pool is inactive, so its
  // absence from the list means it has not been shot or is already back.
  auto flying = [this] {
    std::vector<Projectile*> all;
    world.FindObjectsOfType(all);
    std::vector<GameObject*> out;
    for (Projectile* p : all)
      if (p->gameObject()->activeInHierarchy()) out.push_back(p->gameObject());
    return out;
  };

  // The order starts the shooting loop; the arrow leaves at its release frame, 1.02 s into the clip.
  s.c->DoAttack({0, 0, 9});
  Run(0.9f);
  EXPECT_TRUE(flying().empty()) << "nothing before the release frame";
  // Now 1.3 s into the loop. The arrow left at about 1.02 s and has some 8 units to go at 15 a
  // second, roughly half a second, so it is still in the air here and has landed by the next look
  // at 1.8 s.
  Run(0.4f);
  EXPECT_EQ(flying().size(), 1u);
  EXPECT_EQ(foe->health, 100.0f) << "still in flight";
  Run(0.5f);
  EXPECT_EQ(foe->health, 95.0f) << "the template's 5";
  EXPECT_EQ(world.pool().FreeCount(*arrow), held) << "back at the hit";
  s.c->DisableAttack();
  Run(0.2f);

  // A miss: the arrow goes on level at 15 and returns after 5 s.
  bow->bowPos = {20, 0, 0};
  // The target position is set and the release called directly, with the loop off, so this arrow
  // is the only one flying. The way towards x = 20 is clear, which makes it a sure miss.
  bow->BowAttackCallback();
  ASSERT_EQ(flying().size(), 1u);
  GameObject* shot = flying()[0];
  EXPECT_EQ(shot->layer(), Layer::Player);
  EXPECT_EQ(shot->GetComponent<Projectile>()->attackTag, "Enemy");
  EXPECT_EQ(shot->GetComponent<Projectile>()->attackLayer, Layer::Enemy);
  // The bow hangs 1.2 above the ground and the point aimed at lies on it, yet the velocity has no
  // downward part: the aim keeps only the level direction.
  ExpectNear(shot->GetComponent<Rigidbody>()->velocity(), {15, 0, 0}, 1e-3f, "velocity");
  ExpectNear(shot->transform()->forward(), {-1, 0, 0}, 1e-3f, "faces away from its flight");
  ExpectNear(shot->transform()->position(), s.weapon->transform()->position(), 1e-3f, "from the bow");
  // Looks at 4.8 s and then at 5.1 s, on either side of the arrow's 5 s: first one arrow is out of
  // the pool, then all are back.
  Run(4.8f);
  EXPECT_EQ(world.pool().FreeCount(*arrow), held - 1);
  Run(0.3f);
  EXPECT_EQ(world.pool().FreeCount(*arrow), held);
  EXPECT_EQ(world.pool().Known(), held) << "every shot came from the arrows made at the start";
}

// Gunners fire at the hit frame of their loop: their gun, loaded with their side, along its own
// forward, with the recipe's base damage.
TEST_F(Attacks, GunnersFireTheirGunAtTheFireFrame) {
  GameObject* bullet = BulletTemplate();
  struct Case {
    const char* what;
    int kind;  // 0 rifle, 1 shield man's pistol, 2 shotgun
  } cases[] = {{"rifleman", 0}, {"shield man", 1}, {"shotgun", 2}};
  float x = -40;
  for (const Case& k : cases) {
    auto* recipeHost = world.CreateObject(std::string("Recipe") + k.what);
    // The recipe is what fires and the gun only holds it. It is kept by its base type, so damage,
    // layers and tag are set and checked in one way for all three kinds.
    IFire* recipe = nullptr;
    if (k.kind == 2) {
      auto* r = recipeHost->AddComponent<FireShotgun>();
      r->bulletPref = TemplateRef{"bullet", bullet};
      r->speed = 40;
      r->range = 20;
      r->pelletCount = 3;
      recipe = r;
    } else {
      auto* r = recipeHost->AddComponent<FirePistol>();
      r->bulletPref = TemplateRef{"bullet", bullet};
      r->speed = 40;
      r->range = 20;
      recipe = r;
    }
    recipe->baseDamage = 7;
    Soldier s = Make(
        Layer::Enemy, {x, 0, 0},
        [&](GameObject* go) -> IAttack* {
          // The branches return pointers to three different classes, which is why the lambda has
          // to state its return type; it could not be deduced.
          if (k.kind == 0) return go->AddComponent<RifleManAttack>();
          if (k.kind == 1) return go->AddComponent<ShieldManAttack>();
          return go->AddComponent<ShotgunAttack>();
        },
        "gunner");
    s.c->SetNavAgent(false);
    GameObject* gunGo = s.weapon;
    BaseGun* gun = nullptr;
    if (k.kind == 0) gun = gunGo->AddComponent<Rifle>();
    if (k.kind == 1) gun = gunGo->AddComponent<Pistol>();
    if (k.kind == 2) gun = gunGo->AddComponent<Shotgun>();
    // A shotgun takes its recipe in a field of its own, the other two in firePistol. The cast of
    // the recipe holds because kind 2 created a FireShotgun above.
    if (auto* sg = dynamic_cast<Shotgun*>(gun))
      sg->fireShotgun = static_cast<FireShotgun*>(recipe);
    else
      gun->firePistol = recipe;
    // Attack and gun are joined only after the soldier's start, so the gun is looked up when it
    // fires. The static casts rely on kind having chosen the gun class that goes with the attack.
    if (auto* r = dynamic_cast<RifleManAttack*>(s.attack)) r->rifle = static_cast<Rifle*>(gun);
    if (auto* p = dynamic_cast<ShieldManAttack*>(s.attack)) p->pistol = static_cast<Pistol*>(gun);
    if (auto* g = dynamic_cast<ShotgunAttack*>(s.attack)) g->shotgun = static_cast<Shotgun*>(gun);
    gunGo->SetActive(true);
    // 8 wide and 4 high at only 3 ahead, so the three spread pellets of the shotgun strike it as
    // surely as a single bullet does.
    ALife* foe = Target(std::string("Foe") + k.what, Layer::Player, {x, 0, 3}, {8, 4, 1});
    world.Step(kFrame);

    s.c->DoAttack({x, 0, 3});
    // Delivers by hand the message that the clip's fire frame sends, which gives one shot at once,
    // ahead of the loop's own.
    s.attack->ReceiveMessage("FireBulletCallback", {});
    EXPECT_EQ(recipe->bulletLayer, Layer::Enemy) << k.what;
    EXPECT_EQ(recipe->attackLayer, Layer::Player) << k.what;
    EXPECT_EQ(recipe->attackTag, "Player") << k.what;
    EXPECT_FALSE(recipe->source) << k.what;
    const float volley = k.kind == 2 ? 21.0f : 7.0f;  // the recipe's 7 per projectile
    // By 0.25 s only the shot sent by hand can have landed, since 3 units at 40 a second take less
    // than 0.1 s. By 0.65 s the loop's shot, fired at 0.4 s, has landed as well. For the shotgun
    // that is 3 x 7 = 21 and then 42.
    Run(0.25f);
    EXPECT_EQ(100 - foe->health, volley) << k.what;
    // The order started the firing loop; its fire frame comes 0.4 s into the clip.
    Run(0.4f);
    EXPECT_EQ(100 - foe->health, 2 * volley) << k.what << ": the loop's own shot";
    EXPECT_TRUE(deals.empty()) << k.what << ": an enemy's shots tell nothing";
    x += 20;
  }
}

// The templates carry their attacks with both sides' masks and tags and the right weapon points.
TEST_F(Attacks, SoldierTemplatesCarryTheirAttacks) {
  struct Case {
    const char* name;
    const char* type;  // "" for none
    const char* weapon;
  } cases[] = {
      {"player_swordsman", "SwordAttack", "/PlayerSwordsman/Model/ArmR/Sword"},
      {"enemy_swordsman", "SwordAttack", "/EnemySwordsman/Model/ArmR/Sword"},
      {"player_archer", "BowAttack", "/PlayerArcher/Model/ArmL/Bow"},
      {"enemy_archer", "BowAttack", "/EnemyArcher/Model/ArmL/Bow"},
      {"player_horseman", "HorseAttack", "/PlayerHorseman/Rider/ArmL/Bow"},
      {"enemy_horseman", "HorseAttack", "/EnemyHorseman/Rider/ArmL/Bow"},
      {"player_tank", "TankAttack", "/PlayerTank/Hull/Turret"},
      {"enemy_tank", "TankAttack", "/EnemyTank/Hull/Turret"},
      {"player_fighter", "FighterAttack", "/PlayerFighter/JetModel"},
      {"enemy_fighter", "FighterAttack", "/EnemyFighter/JetModel"},
  };
  float x = -80;
  for (const Case& k : cases) {
    std::vector<std::string> errors;
    GameObject* tmpl = loader.Template(std::string("soldiers/") + k.name, &errors);
    ASSERT_TRUE(tmpl) << k.name;
    // Each loader message becomes a failure of its own, without ending the row, so one run shows
    // everything that is wrong with a template.
    for (const std::string& e : errors) ADD_FAILURE() << k.name << ": " << e;
    GameObject* go = world.Instantiate(*tmpl, {x, 0, -80}, Quaternion::identity());
    x += 16;
    world.Step(kFrame);
    auto* c = go->GetComponent<NPCController>();
    // Asked for by the base class, so the same line serves each kind of soldier; the type's name
    // then tells which attack was really found.
    IAttack* a = go->GetComponent<IAttack>();
    ASSERT_TRUE(a) << k.name;
    EXPECT_EQ(std::string(a->type()->name), k.type) << k.name;
    const bool enemy = go->layer() == Layer::Enemy;
    // The expected side is taken from the layer of the instance itself, so the row's enemy_ or
    // player_ name is not relied upon.
    EXPECT_EQ(a->attackLayer, enemy ? Layer::Player : Layer::Enemy) << k.name;
    EXPECT_EQ(a->attackTag, enemy ? "Player" : "Enemy") << k.name;
    ASSERT_TRUE(a->frontCollider) << k.name;
    EXPECT_TRUE(a->frontCollider->isTrigger) << k.name;
    EXPECT_EQ(a->frontCollider->transform()->parent(), go->transform()) << k.name;
    EXPECT_EQ(a->animator.get(), c->animator.get()) << k.name;
    std::string weapon = k.weapon;
    // The path in the table starts with the template's root, which the copy is searched from.
    // "/PlayerArcher/Model/ArmL/Bow" is cut at its second slash to "/Model/ArmL/Bow", and the
    // leading slash goes in the next line.
    weapon = weapon.substr(weapon.find('/', 1));  // the copy's own path
    Transform* w = go->transform()->Find(weapon.substr(1));
    ASSERT_TRUE(w) << k.name << " " << weapon;
    // Each attack class keeps its weapon in a field of its own, so a cast picks the checks that
    // apply. A new attack class needs a block here, or its references go unchecked.
    if (auto* s = dynamic_cast<SwordAttack*>(a)) {
      EXPECT_EQ(s->swordPoint.get(), w->gameObject()) << k.name;
      EXPECT_TRUE(s->shieldPoint) << k.name;
    }
    if (auto* b = dynamic_cast<BowAttack*>(a)) {
      EXPECT_EQ(b->bowPoint.get(), w->gameObject()) << k.name;
      EXPECT_TRUE(b->arrowTemplate) << k.name;
    }
    if (auto* h = dynamic_cast<HorseAttack*>(a)) {
      EXPECT_EQ(h->bowPoint.get(), w->gameObject()) << k.name;
      EXPECT_TRUE(h->arrowTemplate) << k.name;
    }
    if (auto* t = dynamic_cast<TankAttack*>(a)) {
      EXPECT_EQ(t->tankCanon.get(), w->gameObject()) << k.name;
      EXPECT_TRUE(t->arrowTemplate && t->explosion && t->canonPoint && t->shootCanon && t->deathExplosion) << k.name;
      EXPECT_TRUE(t->life && t->navmeshMovement) << k.name;
    }
    if (auto* f = dynamic_cast<FighterAttack*>(a)) {
      EXPECT_EQ(f->jetModel.get(), w->gameObject()) << k.name;
      EXPECT_TRUE(f->bombTemplate && f->explosion && f->launchPoint1 && f->launchPoint2 && f->ps1 && f->ps2) << k.name;
      EXPECT_TRUE(f->life && f->navmeshMovement) << k.name;
    }
  }
}

// A player's swordsman and an enemy swordsman, both from their templates, ordered at each other as
// the tick would every 2 s, fight until one of them falls.
TEST_F(Attacks, TwoSwordsmenFightUntilOneFalls) {
  std::vector<std::string> errors;
  GameObject* mineT = loader.Template("soldiers/player_swordsman", &errors);
  GameObject* foeT = loader.Template("soldiers/enemy_swordsman", &errors);
  ASSERT_TRUE(mineT && foeT);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  GameObject* mine = world.Instantiate(*mineT, {50, 0, 40}, Quaternion::identity());
  GameObject* foe = world.Instantiate(*foeT, {50, 0, 52}, Quaternion::Euler({0, 180, 0}));
  auto* mc = mine->GetComponent<NPCController>();
  auto* fc = foe->GetComponent<NPCController>();
  // Set by hand, as nothing in this world moves soldiers from waiting to attacking.
  mc->state = fc->state = NPCState::Attacking;
  world.Step(kFrame);

  float t = 0;
  // A round is one order each, at where the other stands now, and 2 s of fighting. The limit of 30
  // allows fifteen rounds before the fight counts as stuck.
  while (t < 30 && !mc->isDead && !fc->isDead) {
    mc->DisableAttack();
    fc->DisableAttack();
    mc->DoAttack(foe->transform()->position());
    fc->DoAttack(mine->transform()->position());
    Run(2.0f);
    t += 2;
  }
  // The comparison is an exclusive or: it fails when both have fallen and also when time ran out
  // with both standing.
  ASSERT_TRUE(mc->isDead != fc->isDead) << "one falls, the other stands (after " << t << " s)";
  NPCController* winner = mc->isDead ? fc : mc;
  EXPECT_GT(winner->life->Health(), 0);
  EXPECT_EQ(std::fmod(winner->life->health, 10.0f), 0.0f) << "whole swings of 10";
  // Every swing of the player's side told of its 10; the enemy's told nothing.
  const int mineHits = static_cast<int>(std::lround((40 - fc->life->health) / 10));
  ASSERT_EQ(static_cast<int>(deals.size()), mineHits);
  for (const DamageDeal& d : deals) EXPECT_EQ(d.amount, 10);

  // Once the fallen is gone the survivor's swing stops.
  Run(10.5f);
  EXPECT_FALSE(winner->GetAnimator()->GetBool("SwordAttack"));
}

// Two swordsmen of the templates meet from a table of approaches and fight it out where they meet:
// from the first contact of a front trigger to the first kill takes the four swings a 40-health
// soldier can stand, plus the wind-up of the first, and once they are at it neither swings its
// heading about. Orders are the tick's: each aims at where the other stands, renewed every 2 s or
// given once; or the enemy stands still (a defender on its line) and only the player's walks.
TEST_F(Attacks, SwordsmenThatMeetFightWhereTheyMeet) {
  std::vector<std::string> errors;
  GameObject* mineT = loader.Template("soldiers/player_swordsman", &errors);
  GameObject* foeT = loader.Template("soldiers/enemy_swordsman", &errors);
  ASSERT_TRUE(mineT && foeT);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  constexpr float kSwing = 0.9f;  // the soldier animator's swing clip
  // 4 x 0.9 + 0.5 = 4.1 s. Four swings of 10 use up a health of 40, and the half second covers the
  // wind-up.
  constexpr float kKillWithin = 4 * kSwing + 0.5f;
  constexpr float kSettle = 0.5f;          // after contact, to face each other
  constexpr float kMostTurnPerTenth = 40;  // degrees of heading in any tenth of a second after that
  enum Orders { Renewed, Once, FoeStands };
  struct Case {
    float heading;  // degrees: the line from the player's swordsman to the enemy's start
    float offset;   // metres the enemy starts beside that line
    Orders orders;
  } cases[] = {
      {0, 0, Renewed},   {0, 0.5f, Renewed}, {0, 1, Renewed},       {0, 2, Renewed},     {0, 4, Renewed},
      {90, 0, Renewed},  {90, 1, Renewed},   {45, 0, Renewed},      {45, 1.5f, Renewed}, {200, 0.7f, Renewed},
      {0, 0, Once},      {0, 0.5f, Once},    {0, 1, Once},          {90, 0.3f, Once},    {45, 0.8f, Once},
      {0, 0, FoeStands}, {0, 1, FoeStands},  {90, 0.6f, FoeStands}, {135, 0, FoeStands}, {30, 2, FoeStands},
  };
  const char* orderNames[] = {"renewed", "once", "foe stands"};
  // Lays the duels out five to a row, 35 m apart. Number 7 is column 2 of row 1 and starts at x =
  // -70 + 70 = 0, z = -70 + 35 = -35.
  int place = 0;
  for (const Case& k : cases) {
    const std::string what = "heading " + std::to_string(static_cast<int>(k.heading)) + ", offset " +
                             std::to_string(k.offset).substr(0, 3) + ", orders " + orderNames[k.orders];
    SCOPED_TRACE(what);
    const Quaternion along = Quaternion::Euler(0, k.heading, 0);
    // Each duel on its own patch of the 200 m ground.
    const Vector3 start{-70.0f + static_cast<float>(place % 5) * 35, 0, -70.0f + static_cast<float>(place / 5) * 35};
    ++place;
    GameObject* mine = world.Instantiate(*mineT, start, along);
    // Stands 12 m along the heading with the offset to its right, turned back to face the player's
    // man. For heading 90 and offset 1 that is 12 towards +x and 1 towards -z.
    GameObject* foe =
        world.Instantiate(*foeT, start + along * Vector3{k.offset, 0, 12}, Quaternion::Euler(0, k.heading + 180, 0));
    auto* mc = mine->GetComponent<NPCController>();
    auto* fc = foe->GetComponent<NPCController>();
    auto* ma = mine->GetComponent<IAttack>();
    auto* fa = foe->GetComponent<IAttack>();
    mc->state = fc->state = NPCState::Attacking;
    world.Step(kFrame);

    // Negative times mean not yet. contact and kill are each set in the first frame that shows the
    // event, and kill ends the loop.
    float t = 0, nextOrder = 0, contact = -1, kill = -1, worstTurn = 0;
    std::vector<float> yaws;  // both headings, every frame after settling
    while (t < 30 && kill < 0) {
      // While nextOrder is 0 the first order passes for all three kinds. It then becomes 2, and
      // from there only Renewed orders again, at 2 s, 4 s and so on.
      if (t >= nextOrder && (k.orders == Renewed || nextOrder == 0)) {
        mc->DisableAttack();
        mc->DoAttack(foe->transform()->position());
        if (k.orders != FoeStands) {
          fc->DisableAttack();
          fc->DoAttack(mine->transform()->position());
        }
        nextOrder += 2;
      }
      world.Step(kFrame);
      t += kFrame;
      // Either front trigger may be the first to count an opponent, and the clock for the kill
      // starts with whichever it is.
      if (contact < 0 && (ma->colFound > 0 || fa->colFound > 0)) contact = t;
      if (mc->isDead || fc->isDead) kill = t;
      if (contact >= 0 && kill < 0 && t > contact + kSettle) {
        yaws.push_back(YawOf(mine->transform()));
        yaws.push_back(YawOf(foe->transform()));
      }
    }
    constexpr size_t kTenth = 2 * 6;  // six frames, two headings each
    // Each frame stores two headings, so going back 12 entries reaches the same soldier six frames
    // earlier and never compares one man with the other. With fewer than 13 entries there is
    // nothing to compare and the turn stays 0.
    for (size_t i = kTenth; i < yaws.size(); ++i) worstTurn = std::max(worstTurn, YawGap(yaws[i], yaws[i - kTenth]));
    ASSERT_GE(contact, 0) << "they never met";
    ASSERT_GE(kill, 0) << "nobody fell in 30 s; health " << mc->life->health << " / " << fc->life->health;
    EXPECT_LE(kill - contact, kKillWithin) << "contact at " << contact << " s, kill at " << kill << " s";
    EXPECT_LE(worstTurn, kMostTurnPerTenth);
    EXPECT_FALSE(mc->isDead && fc->isDead) << "the loser's last swing lands nothing";
    std::printf("duel %-36s contact %5.2f s, contact to kill %4.2f s, most turn in 0.1 s %3.0f deg\n", what.c_str(),
                contact, kill - contact, worstTurn);
    // Both are removed and a frame is stepped, so survivors and bodies are gone before the next
    // duel begins.
    world.Destroy(mine);
    world.Destroy(foe);
    world.Step(kFrame);
  }
}

// A swordsman meets two opponents that stand their ground side by side: it cuts down one, turns on
// the other still in its front box, and once the box is empty walks on to the order it was given
// before the fight.
TEST_F(Attacks, ASwordsmanFightsEveryOpponentInFrontThenWalksItsOrder) {
  std::vector<std::string> errors;
  GameObject* mineT = loader.Template("soldiers/player_swordsman", &errors);
  GameObject* foeT = loader.Template("soldiers/enemy_swordsman", &errors);
  ASSERT_TRUE(mineT && foeT);
  GameObject* mine = world.Instantiate(*mineT, {0, 0, 0}, Quaternion::identity());
  std::vector<NPCController*> foes;
  for (float x : {-0.6f, 0.6f}) {
    GameObject* f = world.Instantiate(*foeT, {x, 0, 8}, Quaternion::Euler(0, 180, 0));
    // No target carries this tag, so their front triggers count nobody and they never begin to
    // swing.
    f->GetComponent<IAttack>()->attackTag = "Nobody";  // they stand and take it
    foes.push_back(f->GetComponent<NPCController>());
  }
  auto* mc = mine->GetComponent<NPCController>();
  world.Step(kFrame);
  const Vector3 order{0, 0, 30};
  // The only order given. Whatever the swordsman does about the second foe and the walk afterwards
  // has to come from its own attack, without a renewed order.
  mc->DoAttack(order);
  float t = 0, contact = -1, firstDown = -1, bothDown = -1;
  while (t < 40 && Vector3::Distance(mine->transform()->position(), order) > 1) {
    world.Step(kFrame);
    t += kFrame;
    if (contact < 0 && mc->attack->colFound > 0) contact = t;
    // Adds two flags, giving 0, 1 or 2 down. The tests below keep only the first frame for each
    // count, and if both fell in one frame they would record the same time.
    const int down = foes[0]->isDead + foes[1]->isDead;
    if (down >= 1 && firstDown < 0) firstDown = t;
    if (down == 2 && bothDown < 0) bothDown = t;
  }
  ASSERT_GE(contact, 0) << "never met them";
  // This covers firstDown too: a frame with two down also passes the check for one, so bothDown is
  // never set without it.
  ASSERT_GE(bothDown, 0) << "left one standing: " << foes[0]->life->health << " / " << foes[1]->life->health;
  EXPECT_LE(firstDown - contact, 4 * 0.9f + 0.5f);
  // The same 4.1 s as in the duels, now counted from the first kill, which leaves no time for
  // walking off and coming back to the second foe.
  EXPECT_LE(bothDown - firstDown, 4 * 0.9f + 0.5f) << "the second is taken on at once";
  // The loop also ends after 40 s, so the distance is checked again to tell an arrival from a
  // timeout.
  EXPECT_LT(Vector3::Distance(mine->transform()->position(), order), 1) << "the order waited for the fight";
  EXPECT_LT(t - bothDown, 8) << "and is walked at once after it";
}
