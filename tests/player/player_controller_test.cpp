/*
 * Drives the player character through whole simulated frames and checks what can be seen from
 * outside: facing, walking, target choice, health, the health bar, animator parameters and
 * recorded feedback. The fixture lays a floor and subscribes counters to static events; a test
 * then writes upgrade levels to the store, places enemies, builds the player and steps frames, in
 * that order, because the first frame reads the levels and runs the first scan. Several tests loop
 * over a table and rebuild the world for each row. Two tests stand apart: one plays the shipped
 * animator on a bare model, the other turns a lone mover in a world of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/PlayerLife.h"
#include "feedback_recorder.h"
#include "platform/animation/animator_controller.h"
#include "platform/base/kv_store.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/particles.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input.h"
#include "platform/ui/joystick.h"
#include "platform/ui/sprite.h"
#include "player/FirePistol.h"
#include "player/FireShotgun.h"
#include "player/JoystickMovement.h"
#include "player/Pistol.h"
#include "player/PlayerController.h"
#include "player/PlayerWeaponController.h"
#include "player/Shotgun.h"
#include "ui/UIHealth.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using test::kFrame;
const Vector3 kParked{10000, 10000, 10000};

// The hook is empty, so a hit on one of these enemies runs nothing beyond what ALife itself does.
struct EnemyLife : ALife {
  void OnHealthChange() override {}
};

// Loaded on the first call and then shared as const by the tests that follow. A failed load is
// reported once, at that first call; later callers get the same pointer back, which is why the
// animator test asserts it before use.
std::shared_ptr<const AnimatorController> PlayerAnimator() {
  static std::shared_ptr<const AnimatorController> loaded = [] {
    AnimatorLoadResult r = LoadAnimatorController(BF_SOURCE_DIR "/assets/animators/player.json");
    EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors.front());
    return r.controller;
  }();
  return loaded;
}

// The smoothing step from rest written out: target + (current - target)(1 + x)k, as a facing.
Vector3 FacingStep(const Vector3& current, const Vector3& target, float smoothTime) {
  // For a frame of 1/60 s and a smooth time of 0.02 s, x is 1.67 and k about 0.197, so (1 + x)k
  // leaves about 52% of the gap. With 0.05 s about 85% is left. It holds for the first step from
  // rest alone, since no carried velocity enters it.
  const float x = 2 / smoothTime * kFrame;
  const float k = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  return (target + (current - target) * ((1 + x) * k)).Normalized();
}

// The tolerance applies to each axis by itself, not to the distance between the points, and a
// failure shows which axis is off.
void ExpectNear(const Vector3& a, const Vector3& b, float tol, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Drops the height, so that settling on the floor does not count as walking. The argument is a
// copy; the caller's vector stays as it was.
Vector3 Flat(Vector3 v) {
  v.y = 0;
  return v;
}

// The case tables fill this by position, so the order of the fields matters: {"Dead", {0, 1, 4},
// 0} sets the health. The defaults describe an ordinary live foe with a one-unit box, and a row
// states just what differs.
struct EnemySpec {
  const char* name;
  Vector3 position;
  int health = 50;
  int layer = Layer::Enemy;
  bool hasLife = true;
  Vector3 size{1, 1, 1};
};

// A player on a floor at the origin facing +z, with its joystick, aim marker, health bar,
// level-up effect and the game's own animator. Enemies come first so the first scan sees them.
class PlayerControllerTest : public test::WorldFixture {
 protected:
  // Looped tests call this again for each row, after TearDown has emptied the static lists. The
  // counters themselves are not zeroed here.
  void SetUp() override {
    feedback.Attach(world);
    EventsController::OnPlayerTowerFallEvent.Subscribe(this, 1, [this] { ++towerFalls; });
    EventsController::OnAutoGunStateExit.Subscribe(this, 2, [this] { ++gunStateExits; });
    FloatingJoystick::OnInputDisableEvent.Subscribe(this, 3, [this](bool) { ++inputDisables; });

    // A box one unit high centred at y = -0.5 puts the walking surface at y = 0. Place and size
    // are set before Spawn, so the floor enters the world complete.
    GameObject* floor = world.CreateDetached("Floor");
    floor->transform()->SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->size = {400, 1, 400};
    world.Spawn(floor);
  }
  void TearDown() override {
    // A world that goes away runs no disable moments, so the static lists are emptied here.
    for (auto* e : {&EventsController::OnPlayerTowerFallEvent, &EventsController::OnPlayerHealEvent,
                    &EventsController::OnPlayerLevelUpEvent, &EventsController::OnArmorLevelUpEvent,
                    &EventsController::OnPlayerReviveEvent, &EventsController::OnRewardUnitPopupEvent,
                    &EventsController::OnEnemyTowerFallEvent, &EventsController::OnRewardUnitPopupCloseEvent,
                    &EventsController::OnReachHomeEvent, &EventsController::OnAutoGunStateExit})
      e->Clear();
    FloatingJoystick::OnInputDisableEvent.Clear();
    // The virtual stick is global input state: a push left over from one row would steer the next
    // row's player.
    Input::Reset();
    SetStore(nullptr);
  }

  // Health is written straight into the field, so a spec with 0 gives an enemy that is dead from
  // the outset without having been hit. Returns null for a spec without life; callers that use the
  // result must ask for one.
  ALife* Enemy(const EnemySpec& e) {
    GameObject* go = world.CreateDetached(e.name);
    go->transform()->SetPosition(e.position);
    go->SetLayer(e.layer);
    go->AddComponent<BoxCollider>()->size = e.size;
    EnemyLife* life = nullptr;
    if (e.hasLife) {
      life = go->AddComponent<EnemyLife>();
      life->health = static_cast<float>(e.health);
    }
    world.Spawn(go);
    return life;
  }

  // Creates what the controller refers to first and sets the references before the player is
  // spawned. It steps no frame, so a test can still assign guns or preset animator flags between
  // this call and the first Frames.
  PlayerController* Build() {
    GameObject* stick = world.CreateDetached("Joystick");
    joystick = stick->AddComponent<FloatingJoystick>();
    world.Spawn(stick);
    marker = world.CreateObject("AimMarker");
    // The bar's backdrop and its fill, each with a colour of its own.
    GameObject* barGo = world.CreateDetached("HealthBar");
    UIHealth* health = barGo->AddComponent<UIHealth>();
    barBack = world.CreateDetached("Mask", barGo)->AddComponent<SpriteRenderer>();
    // Opacity starts at 0.8 here and 1 on the fill, so BarAlpha reads -1 until the controller has
    // set both alike.
    barBack->color = {0.1f, 0.2f, 0.3f, 0.8f};
    barFill = world.CreateDetached("Fill", barGo)->AddComponent<SpriteRenderer>();
    barFill->color = {0.3f, 0.8f, 0.4f, 1};
    health->mask = barBack;
    health->fill = barFill;
    world.Spawn(barGo);
    bar = barGo;
    barHealth = health;
    GameObject* fx = world.CreateDetached("LevelUpFx");
    particle = fx->AddComponent<ParticleSystem>();
    world.Spawn(fx);

    player = world.CreateDetached("Player");
    player->tag = "Player";
    player->SetLayer(Layer::Player);
    player->transform()->SetPosition({0, 1, 0});
    mover = player->AddComponent<CharacterController>();
    life = player->AddComponent<PlayerLife>();
    weapon = player->AddComponent<PlayerWeaponController>();
    movement = player->AddComponent<JoystickMovement>();
    // The steering test computes its expected distance from this speed.
    movement->moveSpeed = 5;
    GameObject* model = world.CreateDetached("Model", player);
    anim = model->AddComponent<Animator>();
    anim->controller = AnimatorRef{"player", PlayerAnimator()};
    pc = player->AddComponent<PlayerController>();
    pc->joystick = joystick;
    pc->animator = anim;
    pc->uIHealth = barHealth;
    pc->playerHealthParticle = particle;
    pc->enemyTarget = marker;
    world.Spawn(player);
    return pc;
  }

  // Fixture tests let time pass through here alone, so whatever is checked right after a hit or a
  // raised event, without a call to this, must have happened inside that hit or event.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kFrame);
  }
  // The zero vector is passed together with false, so Stick({}) lets go of the stick, while even
  // the lightest push counts as held.
  void Stick(Vector2 d) { Input::SetVirtualStick(d, d != Vector2()); }
  // No target reads as an empty name, which lets the tables write "" for a case that must find
  // nothing.
  std::string TargetName() const {
    ALife* t = pc->hitTarget.get();
    return t ? t->gameObject()->name : "";
  }

  // Fully shown (1), fully transparent (0), or mixed (-1).
  float BarAlpha() const { return barBack->color.a == barFill->color.a ? barFill->color.a : -1; }
  int Pulses() const { return feedback.Count("haptic heavy"); }

  FeedbackRecorder feedback;
  // Build assigns each of these pointers anew. A row that makes a new world must call it before
  // touching them, since until then they still point at the previous world's objects.
  GameObject* player = nullptr;
  GameObject* marker = nullptr;
  GameObject* bar = nullptr;
  UIHealth* barHealth = nullptr;
  SpriteRenderer* barBack = nullptr;
  SpriteRenderer* barFill = nullptr;
  FloatingJoystick* joystick = nullptr;
  ParticleSystem* particle = nullptr;
  CharacterController* mover = nullptr;
  PlayerLife* life = nullptr;
  PlayerWeaponController* weapon = nullptr;
  JoystickMovement* movement = nullptr;
  Animator* anim = nullptr;
  PlayerController* pc = nullptr;

  // Running totals for the whole test body. In a looped test an expected 0 therefore also covers
  // the rows before it.
  int towerFalls = 0, gunStateExits = 0, inputDisables = 0;
};

}  // namespace

// ---------------------------------------------------------------- steering

TEST_F(PlayerControllerTest, TheStickWalksAtOneSpeedAndTurnsTheFacingOneSmoothingStepAFrame) {
  // The pushes have lengths 1, 1, 0.3 and about 0.07. The walking speed must be the same for all
  // four, while the Velocity parameter and the sharpness of the turn follow the length.
  struct Case {
    Vector2 stick;
  } cases[] = {{{0, 1}}, {{0.6f, -0.8f}}, {{0.3f, 0}}, {{-0.05f, 0.05f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stick " << c.stick.x << ", " << c.stick.y);
    // Repeats by hand what gtest does between tests. TearDown has to come before SetUp: the other
    // way round it would wipe the counters just subscribed.
    TearDown();
    NewWorld();
    SetUp();
    Build();
    Frames(5);  // settle on the floor
    // The stick's x and y become world x and z; pushing up walks along +z.
    const Vector3 d{c.stick.x, 0, c.stick.y};
    const Vector3 start = player->transform()->position();
    const Vector3 facing = player->transform()->forward();
    Stick(c.stick);
    // Exactly one frame, because FacingStep describes a single step from rest.
    Frames(1);
    EXPECT_NEAR(anim->GetFloat("Velocity"), d.Magnitude(), 1e-5f);
    // Toward the stick as pushed, not toward its unit vector: a short push turns more gently.
    ExpectNear(player->transform()->forward(), FacingStep(facing, d, 0.02f), 1e-4f, "facing after one frame");

    // Together with the frame above this makes the 30 frames in the expected distance.
    Frames(29);
    const Vector3 walked = Flat(player->transform()->position() - start);
    EXPECT_NEAR(walked.Magnitude(), 5 * 30 * kFrame, 0.02f) << "the speed does not follow the push";
    ExpectNear(walked.Normalized(), d.Normalized(), 1e-3f, "walks along the stick");
  }
}

TEST_F(PlayerControllerTest, NoInputNoMoverAndDefeatEachHoldTheCharacterInItsOwnWay) {
  Build();
  Frames(5);
  const Vector3 at = player->transform()->position();
  const Quaternion facing = player->transform()->rotation();
  Frames(10);  // untouched: no move, no turn
  ExpectNear(player->transform()->position(), at, 1e-4f, "untouched");
  // Compared exactly, without a tolerance: an idle character must not be turned even by rounding.
  EXPECT_EQ(player->transform()->rotation(), facing);
  EXPECT_EQ(anim->GetFloat("Velocity"), 0.0f);

  // Without its capsule mover the character still turns after the stick but stays put.
  mover->SetEnabled(false);
  Stick({1, 0});
  Frames(10);
  // Height is left out, as the check is about walking across the ground.
  ExpectNear(Flat(player->transform()->position()), Flat(at), 1e-4f, "no mover");
  EXPECT_GT(player->transform()->forward().x, 0.9f);
  // Switched back on so that the defeat below is what holds the character, not the missing mover.
  mover->SetEnabled(true);

  // Defeated: the stick is ignored and the walk animation stops.
  EventsController::RaisePlayerTowerFallEvent();
  EXPECT_TRUE(pc->disabled);
  // The stick is still pushed sideways and no frame has passed, so the zero must come from the
  // event's own handler.
  EXPECT_EQ(anim->GetFloat("Velocity"), 0.0f);
  const Vector3 before = player->transform()->position();
  Stick({0, 1});
  Frames(10);
  ExpectNear(Flat(player->transform()->position()), Flat(before), 1e-4f, "defeated");
  EXPECT_EQ(anim->GetFloat("Velocity"), 0.0f);
}

// ---------------------------------------------------------------- targeting

TEST_F(PlayerControllerTest, TheSweepTakesTheNearestLiveEnemyInFront) {
  // The boxes are one unit wide unless a row says otherwise, which fixes the sweep's limits. At x
  // = 2.4 the near face lies at 1.9 and is met, at 2.6 it lies at 2.1 and is missed, so the sweep
  // reaches 2 units sideways. Ahead, centres at 22.4 and 22.6 put the near faces at 21.9 and 22.1,
  // either side of 22.
  struct Case {
    const char* what;
    // In the long-box row, Long spans z 3 to 19 and is met before Small, which spans 4.5 to 5.5.
    // Small still wins, its centre being at 5 against 11.
    std::vector<EnemySpec> enemies;
    const char* expected;  // "" for none
  } cases[] = {
      {"one ahead", {{"A", {0, 1, 6}}}, "A"},
      {"the nearer of two", {{"Far", {0.5f, 1, 14}}, {"Near", {-0.5f, 1, 7}}}, "Near"},
      // A long box meets the sweep first, but its centre is farther than the small one's.
      {"centre distance, not sweep order",
       {{"Long", {0, 1, 11}, 50, Layer::Enemy, true, {2, 2, 16}}, {"Small", {0, 1, 5}}},
       "Small"},
      {"the dead are skipped", {{"Dead", {0, 1, 4}, 0}, {"Live", {0, 1, 9}}}, "Live"},
      {"equal distances keep the earlier hit", {{"Left", {-1, 1, 6}}, {"Right", {1, 1, 6}}}, "Left"},
      {"equal distances keep the earlier hit (other order)", {{"Right", {1, 1, 6}}, {"Left", {-1, 1, 6}}}, "Right"},
      {"inside the half-size sideways", {{"Side", {2.4f, 1, 8}}}, "Side"},
      {"outside the half-size sideways", {{"Side", {2.6f, 1, 8}}}, ""},
      {"at the far end of the sweep", {{"Edge", {0, 1, 22.4f}}}, "Edge"},
      {"beyond the sweep", {{"Beyond", {0, 1, 22.6f}}}, ""},
      {"behind", {{"Behind", {0, 1, -6}}}, ""},
      {"not on the enemy layer", {{"Friend", {0, 1, 6}, 50, Layer::Player}}, ""},
      {"no health", {{"Prop", {0, 1, 6}, 50, Layer::Enemy, false}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    NewWorld();
    SetUp();
    // Spawned in table order, which the two equal-distance rows rely on: they hold the same pair
    // swapped and expect the other winner.
    for (const EnemySpec& e : c.enemies) Enemy(e);
    Build();
    int shown = 0;
    // Adds 1 for a raise with true and nothing for false, so hiding the weapons is not mistaken
    // for showing them.
    weapon->OnShowWeapon.Subscribe(this, 9, [&](bool on) { shown += on; });
    // Both flags start true so that either outcome has something to clear: a target must clear the
    // mining flag and keep the sword flag, an empty scan the reverse.
    anim->SetBool("AxeAttack", true);
    anim->SetBool("SwordAttack", true);
    Frames(1);  // the first scan runs at start
    EXPECT_EQ(TargetName(), c.expected);
    const bool found = *c.expected != '\0';
    EXPECT_EQ(anim->GetBool("SwordAttack"), found);
    EXPECT_EQ(anim->GetBool("AxeAttack"), !found) << "only a target stops the mining loop";
    EXPECT_EQ(shown > 0, found) << "a target puts the weapons out";
  }
}

TEST_F(PlayerControllerTest, ScansFiveTimesASecondAndTakeTheNextEnemyOnlyAfterTheFirstDies) {
  Build();
  Frames(1);  // the first scan found nothing
  EXPECT_EQ(TargetName(), "");
  // Placed after the first scan has come up empty, so they can be found no earlier than the
  // second.
  ALife* near = Enemy({"Near", {0, 1, 5}});
  ALife* far = Enemy({"Far", {0, 1, 10}});
  Frames(10);  // 11 frames: before the wake at 0.2 s after the first
  EXPECT_EQ(TargetName(), "");
  Frames(3);
  EXPECT_EQ(TargetName(), "Near");

  Frames(60);
  EXPECT_EQ(TargetName(), "Near") << "a live target is kept";
  // Far more than the default 50 health, so one hit kills.
  near->TakeDamage(1000);
  Frames(1);
  EXPECT_NE(pc->hitTarget.get(), near) << "its death clears the target on the next frame";
  // Counts how long the next scan takes instead of assuming its phase. The cap of 20 ends the loop
  // if the farther enemy is never taken, leaving the checks below to fail.
  int frames = 0;
  while (pc->hitTarget.get() != far && frames < 20) {
    Frames(1);
    ++frames;
    EXPECT_NE(pc->hitTarget.get(), near);
  }
  EXPECT_LE(frames, 13) << "the next scan takes the farther one";
  EXPECT_EQ(pc->hitTarget.get(), far);
}

TEST_F(PlayerControllerTest, ARestingStickAttacksALightTouchWaitsAndAPushDropsTheTarget) {
  Enemy({"Foe", {1.5f, 1, 8}});
  Build();
  Frames(1);
  ASSERT_EQ(TargetName(), "Foe");
  // The attack turn ran in the same frame: toward the target along the ground, smooth time 0.05 s.
  const Vector3 toFoe = Flat(Vector3(1.5f, 1, 8) - player->transform()->position()).Normalized();
  ExpectNear(player->transform()->forward(), FacingStep(Vector3::forward(), toFoe, 0.05f), 1e-4f, "attack turn");
  ExpectNear(marker->transform()->position(), {1.5f, 1, 8}, 1e-5f, "the marker sits on the target");
  EXPECT_TRUE(anim->GetBool("SwordAttack"));

  // The pushes are about 0.28, 0.3 and 0.42 long: the first two keep the target and the last drops
  // it. The dropping row stands last, so the others start with the target still held.
  struct Case {
    Vector2 stick;
    bool keepsTarget;
  } cases[] = {{{0.2f, 0.2f}, true}, {{0.3f, 0.0f}, true}, {{0.3f, 0.3f}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stick " << c.stick.x << ", " << c.stick.y);
    Stick({});
    // Long enough for a scan to run and for the attack turn to come to rest. FacingStep assumes no
    // leftover turning speed, so a shorter wait would spoil the comparison below.
    Frames(30);
    ASSERT_EQ(TargetName(), "Foe");
    const Vector3 facing = player->transform()->forward();
    const Vector3 markerAt = marker->transform()->position();
    Stick(c.stick);
    Frames(1);
    EXPECT_EQ(TargetName(), c.keepsTarget ? "Foe" : "");
    // The stick, not the target, steers the facing either way.
    ExpectNear(player->transform()->forward(), FacingStep(facing, {c.stick.x, 0, c.stick.y}, 0.02f), 1e-4f, "facing");
    // During a light touch the marker stays where it was; once the target is dropped it must be
    // parked far away.
    ExpectNear(marker->transform()->position(), c.keepsTarget ? markerAt : kParked, 1e-3f, "marker");
    if (!c.keepsTarget) {
      // Walking on: a new scan along the new facing may pick the foe up again once the stick rests.
      Stick({});
      Frames(30);
    }
  }
}

TEST_F(PlayerControllerTest, ATargetTakenOutOfPlayIsForgottenAndAHigherOneTurnsTheCharacterLevel) {
  ALife* near = Enemy({"Near", {0, 1, 5}});
  // Its box starts at y = 2.1, above the player's centre yet still within the sweep. It lies in
  // line behind Near and is taken when Near goes.
  Enemy({"High", {0, 2.6f, 10}});
  Build();
  Frames(1);
  ASSERT_EQ(TargetName(), "Near");
  near->gameObject()->SetActive(false);  // back to its pool, still with health
  // Covers a full scan interval, with a little to spare.
  Frames(14);
  EXPECT_EQ(TargetName(), "High");
  Frames(30);
  // The straight line to this foe climbs about 1.6 units over 10, so a facing that followed it
  // would show a clear upward part.
  EXPECT_NEAR(player->transform()->forward().y, 0, 1e-5f) << "the character never tips toward a target";
  EXPECT_GT(player->transform()->forward().z, 0.99f);
}

// The sweep reaches about 22 units ahead, the shots only as far as their recipe's range: a target
// beyond that would be shot at for ever, and while it lives it would keep the scan from any other.
TEST_F(PlayerControllerTest, OnlyWhatTheTiersGunReachesIsTakenOnAndATargetThatWalksOutOfItIsLetGo) {
  // The first tier's pistol fires bullets that fly 20 units, the second tier's shotgun pellets 12.
  auto tierGuns = [this] {
    // The two ranges differ so that one distance can be in reach of one gun and out of reach of
    // the other. Both lie below the sweep's 22, so the gun is the tighter limit.
    auto* bullets = world.CreateObject("Bullets")->AddComponent<FirePistol>();
    bullets->speed = 40;
    bullets->range = 20;
    auto* pellets = world.CreateObject("Pellets")->AddComponent<FireShotgun>();
    pellets->speed = 40;
    pellets->range = 12;
    auto* pistol = world.CreateObject("Pistol")->AddComponent<Pistol>();
    pistol->firePistol = bullets;
    auto* shotgun = world.CreateObject("Shotgun")->AddComponent<Shotgun>();
    shotgun->fireShotgun = pellets;
    // The position in this list is the tier. In the rows below, damage level 0 uses the first gun,
    // level 5 the second, and level 10 falls past the end, where no gun limits the reach.
    weapon->guns = {pistol, shotgun};
  };
  struct Case {
    const char* what;
    int damageLevel;
    float enemyZ;
    bool taken;
  } cases[] = {
      {"within the pistol's range", 0, 19.5f, true},
      {"beyond it but inside the sweep", 0, 21.5f, false},
      {"within the shotgun's range", 5, 11.5f, true},
      {"beyond the shotgun's range", 5, 14, false},
      {"a tier without a gun keeps the sweep's own reach", 10, 21.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    NewWorld();
    SetUp();
    // Written before Build and the first frame, so the opening scan already judges by this tier.
    store.SetInt("DamageLevel", c.damageLevel);
    Enemy({"Foe", {0, 1, c.enemyZ}});
    Build();
    // The weapon controller exists only after Build, and the guns must be in place before the
    // first frame scans.
    tierGuns();
    // Preset to true, so a foe out of reach has to switch the attack off, not merely fail to start
    // it.
    anim->SetBool("SwordAttack", true);
    Frames(1);
    EXPECT_EQ(TargetName(), c.taken ? "Foe" : "");
    EXPECT_EQ(anim->GetBool("SwordAttack"), c.taken);
  }

  // A target that walks out of the shots' reach no longer holds the scan: the next one takes the
  // enemy that has come nearer.
  TearDown();
  NewWorld();
  SetUp();
  store.SetInt("DamageLevel", 0);
  ALife* far = Enemy({"Far", {0, 1, 15}});
  Build();
  tierGuns();
  Frames(1);
  ASSERT_EQ(TargetName(), "Far");
  // At 21 it is past the pistol's 20 units but still alive and inside the sweep, so range alone
  // can release it.
  far->transform()->SetPosition({0, 1, 21});
  ALife* near = Enemy({"Near", {0, 1, 10}});
  Frames(13);
  EXPECT_EQ(pc->hitTarget.get(), near);
  EXPECT_TRUE(anim->GetBool("SwordAttack"));

  // A new tier's gun with a shorter range lets go of a target beyond it, and the attack stops.
  near->transform()->SetPosition({0, 1, 13});
  // The near enemy at 13 is within the pistol's 20 but outside the shotgun's 12, so only the
  // change of tier can release it. The level is stored first because the event carries no value.
  store.SetInt("DamageLevel", 5);
  EventsController::RaiseDamageLevelUpEvent();
  Frames(13);
  EXPECT_EQ(TargetName(), "");
  EXPECT_FALSE(anim->GetBool("SwordAttack"));
  // Both are still alive, so the target was lost to range and not to a death.
  EXPECT_GT(far->Health(), 0);
  EXPECT_GT(near->Health(), 0);
}

// ---------------------------------------------------------------- health, death, revival

TEST_F(PlayerControllerTest, StartSetsHealthFromTheHospitalAndArmourFromTheBlacksmith) {
  // Across these tests the maximum health is 100 plus 20 for each hospital level: level 3 gives
  // 160, level 4 gives 180.
  store.SetInt("PlayerHealthLevel", 3);
  store.SetInt("ArmorLevel", 10);
  Build();
  Frames(1);
  EXPECT_EQ(life->Health(), 160);
  EXPECT_EQ(life->MaxHealth(), 160);
  EXPECT_EQ(life->damageIgnoreChance, 29);
  EXPECT_FLOAT_EQ(life->damageMultiplier, 0.55f);
  EXPECT_FALSE(particle->isPlaying()) << "no level-up effect at level load";
  EXPECT_EQ(BarAlpha(), 0) << "the bar starts transparent";

  // A hospital level-up during play refills to the new maximum and plays the effect.
  life->damageIgnoreChance = -1;
  // The ignore chance was set to -1, the value for no armour, to keep luck out of the hit. The
  // armour's multiplier still applies, but the refill below does not depend on how much was lost.
  life->TakeDamage(100);
  store.SetInt("PlayerHealthLevel", 4);
  EventsController::RaisePlayerLevelUpEvent();
  EXPECT_EQ(life->Health(), 180);
  EXPECT_EQ(life->MaxHealth(), 180);
  EXPECT_TRUE(particle->isPlaying());

  life->TakeDamage(100);
  EventsController::RaisePlayerHealEvent();
  EXPECT_EQ(life->Health(), 180) << "the heal fills up";

  // The chance is 3 × level - 1, so level 10 gives 29. The multiplier is 1 - 0.045 × level with a
  // floor of 0.1: level 19 gives 0.145, while level 25 would fall to -0.125 and stays at 0.1. The
  // chance has no such stop within these rows.
  struct Armour {
    int level, ignoreChance;
    float multiplier;
  } armours[] = {{0, -1, 1.0f}, {1, 2, 0.955f}, {10, 29, 0.55f}, {19, 56, 0.145f}, {20, 59, 0.1f}, {25, 74, 0.1f}};
  for (const Armour& a : armours) {
    store.SetInt("ArmorLevel", a.level);
    EventsController::RaiseArmorLevelUpEvent();
    EXPECT_EQ(life->damageIgnoreChance, a.ignoreChance) << "armour " << a.level;
    EXPECT_NEAR(life->damageMultiplier, a.multiplier, 1e-5f) << "armour " << a.level;
  }
}

TEST_F(PlayerControllerTest, TheWeaponsShowingDecidesTheHealthBar) {
  Build();
  Frames(1);
  weapon->ReadyForAttack();
  EXPECT_EQ(BarAlpha(), 1);
  // The backdrop began at opacity 0.8; its own red, green and blue must survive the change to 1.
  EXPECT_EQ(barBack->color, Color(0.1f, 0.2f, 0.3f, 1)) << "only the opacity changes";
  weapon->OnShowWeapon.Raise(false);
  EXPECT_EQ(BarAlpha(), 0);
  EXPECT_TRUE(bar->activeSelf()) << "hidden by opacity, so it keeps following the health";
  pc->SetEnabled(false);
  // A raise that would have shown the bar, had the controller still been listening.
  weapon->OnShowWeapon.Raise(true);
  EXPECT_EQ(BarAlpha(), 0) << "unsubscribed while disabled";
}

TEST_F(PlayerControllerTest, DeathStopsEverythingOnceAndRevivalBringsTheCharacterBack) {
  store.SetInt("PlayerHealthLevel", 1);
  Build();
  joystick->zoomCallback = true;
  Frames(1);
  ASSERT_TRUE(pc->targeting());
  // Both attack flags are preset, so the death has to clear them.
  anim->SetBool("SwordAttack", true);
  anim->SetBool("AxeAttack", true);

  // Level 1 gives 120 health. The first hit leaves 20 and must not count as a defeat; the second
  // would go to -80 and must stop at 0.
  life->TakeDamage(100);
  EXPECT_EQ(life->Health(), 20);
  EXPECT_EQ(towerFalls, 0);
  life->TakeDamage(100);
  EXPECT_EQ(life->Health(), 0);
  EXPECT_EQ(towerFalls, 1);
  EXPECT_EQ(Pulses(), 1) << "the strong pulse";
  EXPECT_EQ(feedback.Count("sound playerDeadClip"), 1);
  EXPECT_TRUE(anim->GetBool("IsDead"));
  EXPECT_FALSE(anim->GetBool("SwordAttack"));
  EXPECT_FALSE(anim->GetBool("AxeAttack"));
  EXPECT_FALSE(joystick->enabled());
  EXPECT_EQ(inputDisables, 0) << "the joystick is switched off, not asked to disable its input";
  EXPECT_EQ(player->layer(), Layer::Disable);
  EXPECT_TRUE(pc->disabled) << "the character hears its own defeat";

  life->TakeDamage(10);  // a late hit on the dead
  EXPECT_EQ(towerFalls, 1);
  EXPECT_EQ(Pulses(), 1);
  // The scan routine notices the death when it next wakes, so a full interval has to pass before
  // it is seen to have ended.
  Frames(13);
  EXPECT_FALSE(pc->targeting()) << "the scan ends with the character's life";
  EXPECT_EQ(anim->GetCurrentStateName(0), "Death");

  // An enemy walks in front while the character lies dead; only the revival scans again.
  Enemy({"Foe", {0, 1, 6}});
  // More than two scan intervals, so a routine still running would have found the foe.
  Frames(30);
  EXPECT_EQ(TargetName(), "");
  // A hospital heal pressed while the character lies dead must not cheat it out of its revival.
  EventsController::RaisePlayerHealEvent();
  // Bought while dead: the revival must use the new maximum of 140, not the 120 the character died
  // with.
  store.SetInt("PlayerHealthLevel", 2);
  EventsController::RaisePlayerReviveEvent();
  EXPECT_FALSE(pc->disabled);
  EXPECT_TRUE(life->isActive);
  EXPECT_FALSE(anim->GetBool("IsDead"));
  EXPECT_EQ(life->Health(), 140);
  EXPECT_EQ(life->MaxHealth(), 140);
  EXPECT_EQ(player->layer(), Layer::Player);
  EXPECT_TRUE(pc->targeting());
  EXPECT_EQ(TargetName(), "Foe") << "the routine's first pass runs at once";
  EXPECT_FALSE(joystick->enabled()) << "the popups give the joystick back";
  EXPECT_EQ(towerFalls, 1);

  // A second death counts again.
  life->TakeDamage(1000);
  EXPECT_EQ(towerFalls, 2);
  EXPECT_EQ(Pulses(), 2);
}

// The defeat event arrives here without a death: health stays at 70 of 100, so the revival has
// nothing to refill and merely gives control back. No pulse is expected, since that belongs to the
// character's own death.
TEST_F(PlayerControllerTest, ATownHallDefeatThenRevivalLeavesTheHealthAsItWas) {
  Build();
  Frames(1);
  life->TakeDamage(30);
  EventsController::RaisePlayerTowerFallEvent();
  EXPECT_TRUE(pc->disabled);
  EventsController::RaisePlayerReviveEvent();
  EXPECT_FALSE(pc->disabled);
  EXPECT_EQ(life->Health(), 70);
  EXPECT_EQ(life->MaxHealth(), 100);
  EXPECT_EQ(player->layer(), Layer::Player);
  EXPECT_FALSE(anim->GetBool("IsDead"));
  EXPECT_EQ(Pulses(), 0);
}

TEST_F(PlayerControllerTest, LockedHealthIgnoresHitsUntilUnlocked) {
  // The entries are plain pointers to the static raise functions, so one loop can run both pairs.
  struct Case {
    const char* what;
    void (*lock)();
    void (*unlock)();
  } cases[] = {
      {"free-unit popup", &EventsController::RaiseRewardUnitPopupEvent,
       &EventsController::RaiseRewardUnitPopupCloseEvent},
      {"enemy town hall fallen, then home", &EventsController::RaiseEnemyTownHallFallEvent,
       &EventsController::RaiseReachHomeEvent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    NewWorld();
    SetUp();
    Build();
    Frames(1);
    c.lock();
    // Ten times the full health, so a lock that only softened the hit would still let the
    // character die.
    life->TakeDamage(1000);
    EXPECT_EQ(life->Health(), 100);
    EXPECT_EQ(towerFalls, 0);
    EXPECT_FALSE(anim->GetBool("IsDead"));
    c.unlock();
    // A smaller hit must count again, which shows that the lock was lifted.
    life->TakeDamage(30);
    EXPECT_EQ(life->Health(), 70);
  }
}

// ---------------------------------------------------------------- the animator

TEST_F(PlayerControllerTest, ThePlayerAnimatorHasEveryParameterLayerAndHitFrame) {
  std::shared_ptr<const AnimatorController> c = PlayerAnimator();
  ASSERT_TRUE(c);
  struct Param {
    const char* name;
    AnimParamType type;
  } params[] = {{"Velocity", AnimParamType::Float},  {"SwordAttack", AnimParamType::Bool},
                {"AxeAttack", AnimParamType::Bool},  {"IsDead", AnimParamType::Bool},
                {"HoldingGun", AnimParamType::Bool}, {"WeaponUpgrade", AnimParamType::Int},
                {"CheckGun", AnimParamType::Trigger}};
  for (const Param& p : params) {
    int i = c->FindParameter(p.name);
    // Asserted rather than expected, because a negative result would index the parameter list out
    // of bounds on the next line.
    ASSERT_GE(i, 0) << p.name;
    EXPECT_EQ(c->parameters[static_cast<size_t>(i)].type, p.type) << p.name;
  }
  // The layer numbers matter as much as the names: weights and state names further down are
  // addressed by index, with mining at 1 and combat at 2.
  ASSERT_EQ(c->layers.size(), 3u);
  EXPECT_EQ(c->FindLayer("Mining"), 1);
  EXPECT_EQ(c->FindLayer("Combat"), 2);
  const AnimLayerDef& mining = c->layers[1];
  EXPECT_FALSE(mining.states[static_cast<size_t>(mining.defaultState)].hasClip())
      << "an idle mining layer plays no clip, so the gun check may show";

  // Drive a model through mining, sword and gun and hear what reaches its root.
  static std::vector<std::string> heard;
  heard.clear();
  struct Root : Component {};
  static const bool registered = [] {
    for (const char* m : {"AxeAttackCallback", "SwordAttackStartCallback", "SwordAttackCallback", "FireBulletCallback"})
      RegisterMessage<Root>(m, [m](Root&, const MessageArg&) { heard.push_back(m); });
    return true;
  }();
  (void)registered;
  GameObject* root = world.CreateDetached("Root");
  root->AddComponent<Root>();
  GameObject* model = world.CreateDetached("Model", root);
  Animator* a = model->AddComponent<Animator>();
  a->controller = AnimatorRef{"player", c};
  world.Spawn(root);
  // Steps the given time, rounded to whole frames, and returns a copy of the messages from that
  // stretch alone, since the list is emptied first.
  auto run = [&](float seconds) {
    heard.clear();
    Frames(static_cast<int>(std::lround(seconds / kFrame)));
    return heard;
  };
  auto count = [](const std::vector<std::string>& v, const char* m) {
    int n = 0;
    for (const auto& s : v) n += s == m;
    return n;
  };

  a->SetBool("AxeAttack", true);
  EXPECT_GE(count(run(1.0f), "AxeAttackCallback"), 1);
  a->SetBool("AxeAttack", false);
  // Gives the mining swing a second to run out, so that none of its messages reach the sword
  // stretch, which expects zero.
  run(1.0f);

  // Attack mode as the weapon controller sets it.
  a->SetBool("HoldingGun", true);
  a->SetLayerWeight(1, 0);
  a->SetLayerWeight(2, 1);
  a->SetBool("SwordAttack", true);
  std::vector<std::string> sword = run(1.0f);
  EXPECT_GE(count(sword, "SwordAttackStartCallback"), 1);
  EXPECT_GE(count(sword, "SwordAttackCallback"), 1);
  EXPECT_EQ(count(sword, "AxeAttackCallback"), 0) << "the mining layer is silent at weight 0";

  a->SetInteger("WeaponUpgrade", 5);
  std::vector<std::string> gun = run(1.0f);
  EXPECT_EQ(a->GetCurrentStateName(2), "Aim");
  EXPECT_GE(count(gun, "FireBulletCallback"), 1);
  EXPECT_GE(count(gun, "SwordAttackCallback"), 1) << "the gun tiers still cut with the sword";
  // Still aiming, so no exit may have been reported yet; the count of 1 below then belongs to the
  // release of the attack flag.
  EXPECT_EQ(gunStateExits, 0);
  a->SetBool("SwordAttack", false);
  run(0.5f);
  EXPECT_EQ(gunStateExits, 1) << "leaving the aiming state tells the weapon controller once";

  a->SetBool("IsDead", true);
  run(0.5f);
  EXPECT_EQ(a->GetCurrentStateName(0), "Death");
  EXPECT_EQ(a->GetCurrentStateName(2), "Empty");
}

// Reversing the stick (the S key after W) must turn the character round, not leave it walking
// backwards: the smoothing step alone never leaves a facing that is exactly opposite its target.
TEST(JoystickMovementTurn, AStickReversedExactlyTurnsTheCharacterRound) {
  // Uses its own world, made current by hand, because this test does not run on the fixture.
  bf::World world;
  bf::World::SetCurrent(&world);
  bf::GameObject* hero = world.CreateObject("Hero");
  auto* move = hero->AddComponent<bf::JoystickMovement>();
  for (int i = 0; i < 30; ++i) {
    // The hero starts facing +z, straight against this direction. With a smooth time of 0.02 s and
    // frames of 1/60 s, one plain smoothing step would give -1 + 2 × 0.524, about +0.05, which
    // normalises back to +z: no turn at all.
    move->Move({0, 0, -1});
    world.Step(1 / 60.0f);
  }
  EXPECT_LT(hero->transform()->forward().z, -0.99f);
}
