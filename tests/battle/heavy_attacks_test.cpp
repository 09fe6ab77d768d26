// The heavy attackers of the game's own templates: the tank's shell and the jet's bomb, one at a
// time, the walk-in on far targets, the blast's reach and damage, the jet's flight and both deaths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/FighterAttack.h"
#include "battle/NPCController.h"
#include "battle/NavmeshMovement.h"
#include "battle/Ragdoll.h"
#include "battle/TankAttack.h"
#include "core/Layer.h"
#include "core/NPCLife.h"
#include "core/ObjectLife.h"
#include "feedback_recorder.h"
#include "platform/base/random.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/particles.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using test::kFrame;

class HeavyAttacks : public test::WorldFixture {
 protected:
  void SetUp() override {
    GlobalRandom().InitState(3);
    GameObject* ground = world.CreateDetached("Ground");
    ground->AddComponent<NavMeshSurface>()->areas.push_back({{0, 0, 0}, {200, 0, 200}, 0, false, true});
    world.Spawn(ground);
    world.Step(kFrame);
  }

  // A soldier of the game's templates, started.
  GameObject* Soldier(const std::string& name, Vector3 at) {
    std::vector<std::string> errors;
    GameObject* t = loader.Template("soldiers/" + name, &errors);
    EXPECT_TRUE(t) << name;
    for (const std::string& e : errors) ADD_FAILURE() << name << ": " << e;
    GameObject* go = world.Instantiate(*t, at, Quaternion::identity());
    world.Step(kFrame);
    return go;
  }

  // Something of a side that is not a soldier: a wall or a tower.
  ObjectLife* Building(int layer, Vector3 at, float health = 100) {
    GameObject* go = world.CreateObject("Building");
    go->SetLayer(layer);
    go->transform()->SetPosition(at);
    auto* box = go->AddComponent<BoxCollider>();
    box->center = {0, 1, 0};
    box->size = {1, 2, 1};
    auto* life = go->AddComponent<ObjectLife>();
    life->health = health;
    return life;
  }

  // A plain soldier body of a side: a collider, health and a controller, nothing that moves.
  NPCLife* Body(int layer, Vector3 at, float health = 40) {
    GameObject* go = world.CreateDetached("Body");
    go->SetLayer(layer);
    go->transform()->SetPosition(at);
    auto* capsule = go->AddComponent<CapsuleCollider>();
    capsule->center = {0, 1, 0};
    capsule->radius = 0.3f;
    auto* life = go->AddComponent<NPCLife>();
    life->health = health;
    go->AddComponent<NPCController>();
    world.Spawn(go);
    return life;
  }

  void Run(float seconds) {
    const float end = world.time().time + seconds;
    while (world.time().time < end - 1e-4f) world.Step(kFrame);
  }

  SceneLoader loader{world, std::string(BF_SOURCE_DIR) + "/assets"};
};

}  // namespace

// A tank ordered every half second at one building shoots once per routine: the later orders are
// dropped while a shell is under way, each shell deals 10, and none lands before its flight ends.
TEST_F(HeavyAttacks, ATankShootsOneShellAtATime) {
  GameObject* tank = Soldier("player_tank", {0, 0, 40});
  auto* attack = tank->GetComponent<TankAttack>();
  ObjectLife* wall = Building(Layer::Enemy, {0, 0, 60});
  float firstHit = -1;
  const float start = world.time().time;
  while (world.time().time - start < 8.0f) {
    if (std::lround((world.time().time - start) / kFrame) % 30 == 0) {
      tank->GetComponent<NPCController>()->DoAttack(wall->transform()->position());
      EXPECT_TRUE(attack->isAttacking);
    }
    world.Step(kFrame);
    if (firstHit < 0 && wall->health < 100) firstHit = world.time().time - start;
  }
  // 16 orders in 8 s; a routine takes 2.5 s from order to the next one taken, so 4 shots, the
  // fourth still in the air or landing.
  const float dealt = 100 - wall->health;
  EXPECT_GE(dealt, 30);
  EXPECT_LE(dealt, 40);
  EXPECT_EQ(std::fmod(dealt, 10.0f), 0.0f) << "whole shells of 10";
  // Wind-up 0.5 s, turn 0.5 s and a frame, then a 20-unit flight of 0.8 s.
  EXPECT_NEAR(firstHit, 1.0f + 0.8f, 0.1f);
}

// The shell and its blast effect come from the pool: the next shot after both went back flies the
// same shell from the muzzle, and its effect waits unplayed until the landing, as a new copy would.
TEST_F(HeavyAttacks, ATanksNextShotReusesItsShellAndEffect) {
  GameObject* tank = Soldier("player_tank", {0, 0, 40});
  tank->GetComponent<NPCController>()->SetNavAgent(false);
  auto* attack = tank->GetComponent<TankAttack>();
  ObjectLife* wall = Building(Layer::Enemy, {0, 0, 60});
  const GameObject* shellTemplate = attack->arrowTemplate.get();
  const GameObject* effectTemplate = attack->explosion.get();
  ASSERT_TRUE(shellTemplate && effectTemplate);
  // The active copy of a template's name, or null.
  auto shown = [this](const std::string& name) -> GameObject* {
    std::vector<Component*> all;
    world.FindObjectsOfType(all);
    for (Component* c : all)
      if (c->gameObject()->name.starts_with(name)) return c->gameObject();
    return nullptr;
  };
  const size_t known = world.pool().Known();
  GameObject* firstShell = nullptr;
  Quaternion firstTilt;
  for (int shot = 0; shot < 2; ++shot) {
    SCOPED_TRACE(shot);
    attack->DoAttack(wall->transform()->position());
    Run(1.0f + 2 * kFrame);  // the wind-up, the turn and the release frame: the shell is out
    EXPECT_EQ(world.pool().FreeCount(*shellTemplate), 0u);
    EXPECT_EQ(world.pool().FreeCount(*effectTemplate), 0u);
    EXPECT_EQ(world.pool().Known(), known + 2) << "one shell and one effect, made once";
    GameObject* shell = shown(shellTemplate->name);
    GameObject* effect = shown(effectTemplate->name);
    ASSERT_TRUE(shell && effect);
    ParticleSystem* burst = effect->GetComponentInChildren<ParticleSystem>(true);
    ASSERT_TRUE(burst);
    EXPECT_TRUE(burst->isStopped()) << "waits for the landing";
    if (shot == 0) {
      firstShell = shell;
      firstTilt = shell->transform()->rotation();
    } else {
      EXPECT_EQ(shell, firstShell) << "the same shell again";
      const Quaternion q = shell->transform()->rotation();
      EXPECT_NEAR(std::abs(Quaternion::Dot(q, firstTilt)), 1.0f, 1e-4f) << "tipped from the turret's aim afresh";
    }
    Run(0.5f);
    EXPECT_EQ(wall->health, 100 - 10 * shot) << "still in the air";
    Run(0.5f);
    EXPECT_EQ(wall->health, 90 - 10 * shot);
    EXPECT_TRUE(burst->isPlaying()) << "goes off at the landing";
    Run(3.1f);  // the shell's two seconds and the effect's three after the landing
    EXPECT_EQ(world.pool().FreeCount(*shellTemplate), 1u);
    EXPECT_EQ(world.pool().FreeCount(*effectTemplate), 1u);
  }
}

// Far targets draw the heavy attackers in on every order, busy or not: the tank by a whole number
// of units from 8 to 14, drawn from the game's generator, the jet by 10; near ones leave them be.
TEST_F(HeavyAttacks, FarTargetsDrawThemIn) {
  struct Case {
    const char* soldier;
    float distance;
    float minStep, maxStep;  // 0: no walk
  } cases[] = {{"player_tank", 50, 8, 14},     {"player_tank", 24, 0, 0},    {"enemy_tank", 26, 8, 14},
               {"player_fighter", 50, 10, 10}, {"player_fighter", 29, 0, 0}, {"enemy_fighter", 31, 10, 10}};
  float x = -60;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.soldier) + " at " + std::to_string(k.distance));
    GameObject* go = Soldier(k.soldier, {x, 0, 20});
    x += 25;
    auto* c = go->GetComponent<NPCController>();
    c->SetNavAgent(true);  // a jet's walk starts once it has flown in
    auto* agent = go->GetComponent<NavMeshAgent>();
    const Vector3 from = go->transform()->position();
    const Vector3 target = from + Vector3(0, 0, k.distance);
    GlobalRandom().InitState(0);
    Random expected(0);
    c->DoAttack(target);
    if (k.maxStep == 0) {
      EXPECT_FALSE(agent->hasPath() || agent->pathPending());
      EXPECT_EQ(GlobalRandom().GetState(), expected.GetState()) << "no draw for a near target";
      continue;
    }
    const float step = agent->destination().z - from.z;
    EXPECT_GE(step, k.minStep - 0.01f);
    EXPECT_LE(step, k.maxStep + 0.01f);
    EXPECT_NEAR(step, std::round(step), 0.01f);
    if (k.minStep != k.maxStep) {
      EXPECT_FLOAT_EQ(step, static_cast<float>(expected.Range(8, 15)));
    }
    // Busy with the first order, a second still walks.
    c->DoAttack(target + Vector3(10, 0, 0));
    EXPECT_GT(agent->destination().x, from.x + 1);
  }
}

// Fifty units off, a shell flies 2 s: 0.04 s per unit.
TEST_F(HeavyAttacks, AShellFliesFourHundredthsOfASecondPerUnit) {
  GameObject* tank = Soldier("player_tank", {0, 0, 20});
  tank->GetComponent<NPCController>()->SetNavAgent(false);  // it stays where it shoots from
  ObjectLife* wall = Building(Layer::Enemy, {0, 0, 70});
  tank->GetComponent<TankAttack>()->DoAttack(wall->transform()->position());
  Run(1.0f + 2.0f - 0.1f);
  EXPECT_EQ(wall->health, 100) << "landed early";
  Run(0.2f);
  EXPECT_EQ(wall->health, 90);
}

// The blast: the first five colliders of the opposing layer inside the radius, 10 to soldiers and
// max(3, maxDamage) to the rest, the same anywhere inside; its own side and what stands outside
// are spared.
TEST_F(HeavyAttacks, ABlastHurtsTheFirstFiveInReach) {
  struct Case {
    const char* what;
    int soldiers;
    bool building;
    int maxDamage;
    float offset;  // from the centre
    int layer;
    int hurt;
    float damage;
  } cases[] = {
      {"six soldiers", 6, false, 10, 1.5f, Layer::Enemy, 5, 10},
      {"a tower", 0, true, 10, 0.5f, Layer::Enemy, 1, 10},
      {"a tower, maxDamage 1", 0, true, 1, 0.5f, Layer::Enemy, 1, 3},
      {"a tower, maxDamage 25", 0, true, 25, 0.5f, Layer::Enemy, 1, 25},
      {"a soldier, maxDamage 25", 1, false, 25, 1.5f, Layer::Enemy, 1, 10},
      {"out of reach", 2, true, 10, 3.5f, Layer::Enemy, 0, 0},
      {"own side", 3, true, 10, 0.5f, Layer::Player, 0, 0},
  };
  float x = 20;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Vector3 p{x, 0, 150};
    x += 20;
    std::vector<ALife*> lives;
    for (int i = 0; i < k.soldiers; ++i) {
      const float a = static_cast<float>(i) * 1.05f;
      lives.push_back(Body(k.layer, p + Vector3(std::cos(a), 0, std::sin(a)) * k.offset));
    }
    if (k.building) lives.push_back(Building(k.layer, p + Vector3(0, 0, -k.offset - 0.5f)));
    world.Step(kFrame);
    const Blast blast{Layer::Mask::Enemy, 2, k.maxDamage};
    EXPECT_EQ(blast.Hit(p, p + Vector3(0, 3, 0)), k.hurt);
    int hurt = 0;
    for (ALife* l : lives) {
      const float taken = (dynamic_cast<NPCLife*>(l) ? 40.0f : 100.0f) - l->health;
      if (taken == 0) continue;
      ++hurt;
      EXPECT_EQ(taken, k.damage);
    }
    EXPECT_EQ(hurt, k.hurt);
  }
}

// A soldier with a ragdoll killed by a blast is thrown away from it; one that lives is not.
TEST_F(HeavyAttacks, ABlastThrowsTheSoldiersItKillsAwayFromIt) {
  struct Case {
    float health;
    bool thrown;
  } cases[] = {{8, true}, {40, false}};
  float x = 60;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.health);
    GameObject* foe = Soldier("enemy_swordsman", {x, 0, 100});
    x += 30;
    foe->GetComponent<NPCController>()->SetNavAgent(false);
    auto* life = foe->GetComponent<NPCLife>();
    life->health = k.health;
    auto* ragdoll = foe->GetComponent<Ragdoll>();
    ASSERT_TRUE(ragdoll);
    ASSERT_FALSE(ragdoll->bodies.empty());
    auto centre = [&] {
      Vector3 sum;
      for (const Ref<Rigidbody>& b : ragdoll->bodies) sum = sum + b->transform()->position();
      return sum * (1.0f / static_cast<float>(ragdoll->bodies.size()));
    };
    const Vector3 before = centre();
    const Vector3 blastAt = foe->transform()->position() + Vector3(-1.2f, 0, 0);
    Blast{Layer::Mask::Enemy, 2, 10}.Hit(blastAt, blastAt);
    Run(0.6f);
    const float moved = centre().x - before.x;
    if (k.thrown) {
      EXPECT_GT(moved, 1.0f) << "away from the blast, along +x";
    } else {
      EXPECT_NEAR(moved, 0, 0.05f);
    }
  }
}

// A jet's bombs leave its racks in turn, the first from rack 1, one bomb per routine of 3 s.
TEST_F(HeavyAttacks, AJetsBombsAlternateRacks) {
  GameObject* jet = Soldier("player_fighter", {0, 0, 40});
  auto* attack = jet->GetComponent<FighterAttack>();
  ObjectLife* wall = Building(Layer::Enemy, {0, 0, 55}, 1000);
  std::vector<int> racks;
  for (int order = 0; order < 4; ++order) {
    attack->DoAttack(wall->transform()->position());
    const int before = attack->count;
    for (int f = 0; f < 200 && attack->count == before; ++f) world.Step(kFrame);
    ASSERT_EQ(attack->count, before + 1) << "order " << order;
    std::vector<GameObject*> bombs;
    world.FindAllByName("Bomb", bombs);
    ASSERT_FALSE(bombs.empty());
    const Vector3 at = bombs.back()->transform()->position();
    const float d1 = Vector3::Distance(at, attack->launchPoint1->transform()->position());
    const float d2 = Vector3::Distance(at, attack->launchPoint2->transform()->position());
    racks.push_back(d1 < d2 ? 1 : 2);
    Run(3.0f);
  }
  EXPECT_EQ(racks, (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(wall->health, 1000 - 4 * 10);
}

// The jet's model takes off from 2 s to 6 s with its effects at half speed, then hovers between
// 6 and 5.5 from 8 s on.
TEST_F(HeavyAttacks, AJetTakesOffThenHovers) {
  GameObject* jet = Soldier("player_fighter", {0, 0, 40});
  auto* attack = jet->GetComponent<FighterAttack>();
  Transform* model = attack->jetModel->transform();
  const float ground = model->localPosition().y;
  const float start = world.time().time - kFrame;
  struct Sample {
    float at;
    float height;
    float effects;
  } samples[] = {{1.9f, ground, 0.5f}, {4.0f, ground + (6 - ground) * 0.25f, 0.5f},
                 {6.1f, 6, 1},         {7.9f, 6, 1},
                 {9.0f, 5.75f, 1},     {10.0f, 5.5f, 1},
                 {12.0f, 6, 1},        {14.0f, 5.5f, 1}};
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.at);
    Run(s.at - (world.time().time - start));
    EXPECT_NEAR(model->localPosition().y, s.height, 0.08f);
    EXPECT_EQ(attack->ps1->simulationSpeed, s.effects);
    EXPECT_EQ(attack->ps2->simulationSpeed, s.effects);
  }
}

// A tank's death throws its turret off and shows its blast; a jet's drops its model out of the
// sky, which goes 5 s later. Each tells its death once, and a wreck shoots nothing.
TEST_F(HeavyAttacks, TheirDeaths) {
  GameObject* tank = Soldier("player_tank", {-40, 0, 40});
  GameObject* jet = Soldier("player_fighter", {40, 0, 40});
  auto* shooter = tank->GetComponent<TankAttack>();
  auto* bomber = jet->GetComponent<FighterAttack>();
  int tankDeaths = 0, jetDeaths = 0;
  shooter->onDeathEvent.Subscribe(this, 1, [&] { ++tankDeaths; });
  bomber->onDeathEvent.Subscribe(this, 2, [&] { ++jetDeaths; });
  Run(7);  // the jet is up
  ObjectLife* wall = Building(Layer::Enemy, {-40, 0, 55});
  shooter->DoAttack(wall->transform()->position());
  Run(0.2f);  // winding up

  GameObject* turret = shooter->tankCanon.get();
  const Vector3 turretBefore = turret->transform()->position();
  for (int i = 0; i < 2; ++i) tank->GetComponent<NPCLife>()->TakeDamage(40);
  for (int i = 0; i < 2; ++i) jet->GetComponent<NPCLife>()->TakeDamage(40);
  EXPECT_EQ(tankDeaths, 1);
  EXPECT_EQ(jetDeaths, 1);
  EXPECT_TRUE(shooter->deathExplosion->activeSelf());
  EXPECT_FALSE(turret->GetComponent<Rigidbody>()->isKinematic);

  GameObject* model = bomber->jetModel.get();
  EXPECT_EQ(model->transform()->parent(), nullptr);
  const float heightAtDeath = model->transform()->position().y;
  Run(1.5f);
  EXPECT_GT(Vector3::Distance(turret->transform()->position(), turretBefore), 0.5f) << "the turret flew off";
  EXPECT_LT(model->transform()->position().y, heightAtDeath - 2) << "the jet falls";
  Run(2);
  EXPECT_EQ(wall->health, 100) << "the wreck fired";
  Run(2);
  std::vector<GameObject*> models;
  world.FindAllByName("JetModel", models);
  EXPECT_TRUE(models.empty()) << "the wreck is gone 5 s after";
}

// The tick orders every 2 s, and a shot routine lasts 2 s and two frames: the pass after a shot
// finds the tank still busy, so it fires on every other pass.
TEST_F(HeavyAttacks, OrderedEveryTwoSecondsATankFiresOnEveryOtherOrder) {
  GameObject* tank = Soldier("player_tank", {0, 0, 40});
  tank->GetComponent<NPCController>()->SetNavAgent(false);
  ObjectLife* wall = Building(Layer::Enemy, {0, 0, 60}, 1000);
  for (int i = 0; i < 10; ++i) {
    tank->GetComponent<TankAttack>()->DoAttack(wall->transform()->position());
    Run(2.0f);
  }
  EXPECT_EQ(wall->health, 1000 - 5 * 10);
}

// Both attackers run the same round, with and without its aim step: the tank winds up, turns, waits
// a frame and settles, fires and waits a frame, reloads; the jet winds up, drops and waits a frame,
// reloads. Counted in frames of the fixed step, whose float clock can end a wait a frame late.
// Orders given meanwhile are dropped.
TEST_F(HeavyAttacks, ARoundRunsItsStepsAndTakesNoOrderUntilItEnds) {
  struct Case {
    const char* soldier;
    const char* projectile;
    float x;
    int releaseFrame;  // from the order, when the shell or bomb leaves
    int roundFrames;   // from the order, when the next order is taken
  } cases[] = {{"player_tank", "Shell", -40, 62, 124}, {"player_fighter", "Bomb", 40, 60, 181}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.soldier);
    GameObject* soldier = Soldier(k.soldier, {k.x, 0, 40});
    ObjectLife* wall = Building(Layer::Enemy, {k.x, 0, 55}, 1000);
    auto* attack = soldier->GetComponent<IAttack>();
    auto* tank = soldier->GetComponent<TankAttack>();
    const bool& busy = tank ? tank->isAttacking : soldier->GetComponent<FighterAttack>()->isAttacking;
    auto released = [&] {
      std::vector<GameObject*> found;
      world.FindAllByName(k.projectile, found);
      return !found.empty();
    };
    attack->DoAttack(wall->transform()->position());
    int releaseFrame = -1, frames = 0;
    while (busy && frames < 400) {
      world.Step(kFrame);
      ++frames;
      if (releaseFrame < 0 && released()) releaseFrame = frames;
      if (busy) attack->DoAttack(wall->transform()->position());
    }
    EXPECT_EQ(releaseFrame, k.releaseFrame);
    EXPECT_EQ(frames, k.roundFrames);
    Run(2);
    EXPECT_EQ(wall->health, 1000 - 10) << "one shot for the round";
  }
}
