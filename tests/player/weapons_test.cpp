/*
 * Checks the player's weapon controller by building a character in a small simulated world,
 * driving it through events, physics overlaps and direct callback calls, and reading the results
 * back. A test saves its levels, calls Build, steps frames so that start-up and trigger contacts
 * happen, then acts and compares. Guns are replaced by recorders that keep their last load and
 * shot, while damage, townhall, sound and haptic output is collected in lists on the fixture. The
 * game events and the rock list are global, so the fixture must clear and unsubscribe between
 * worlds. Tests that loop over cases do this through Restart.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/NPCController.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/ObjectLife.h"
#include "core/PPController.h"
#include "core/Tag.h"
#include "economy/PlayerRockDepositor.h"
#include "economy/RockController.h"
#include "feedback_recorder.h"
#include "platform/animation/animator_controller.h"
#include "platform/base/kv_store.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/particles.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/render_data.h"
#include "platform/scene/world.h"
#include "platform/ui/joystick.h"
#include "player/AnimationEvents.h"
#include "player/ArmorSelection.h"
#include "player/BaseGun.h"
#include "player/FrontCollider.h"
#include "player/JackHammerSMV.h"
#include "player/PlayerWeaponController.h"
#include "player/SelectWeapon.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using test::kFrame;

// The animator file is parsed once per process and the same const controller is shared by the
// tests that need it. A load error is therefore reported only in the test that asks first.
std::shared_ptr<const AnimatorController> PlayerAnimator() {
  static std::shared_ptr<const AnimatorController> loaded = [] {
    AnimatorLoadResult r = LoadAnimatorController(BF_SOURCE_DIR "/assets/animators/player.json");
    EXPECT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors.front());
    return r.controller;
  }();
  return loaded;
}

// A gun that only remembers how it was loaded and fired.
struct RecordingGun : BaseGun {
  // Counters tell one call from two, while the other fields hold just the latest call. A check on
  // them says nothing about earlier shots.
  int loads = 0, fires = 0;
  int bulletLayer = -1, collideLayer = -1;
  std::string tag;
  Transform* source = nullptr;
  Vector3 dir;
  float damage = 0;
  void Load(int b, int c, const std::string& t, Transform* s) override {
    ++loads;
    bulletLayer = b;
    collideLayer = c;
    tag = t;
    source = s;
  }
  void Fire(Vector3 d, float dmg) override {
    ++fires;
    dir = d;
    damage = dmg;
  }
};

// The tolerance applies to each axis on its own, not to the distance between the points, and a
// miss names the axis that differs.
void ExpectNear(const Vector3& a, const Vector3& b, float tol, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

float Angle(const Quaternion& a, const Quaternion& b) { return Quaternion::Angle(a, b); }

struct DamageDeal {
  int amount;
  Vector3 at;
};

// The character at the origin facing +z, as the level builds it: the weapon controller on the
// root, the game's animator on the model, the front trigger one unit ahead (box 1.4 x 1.8 x 1.4),
// tool, sword with its trail, shield, a three-slot brick stack holding 2 bricks, four guns.
class Weapons : public test::WorldFixture {
 public:
  // The random seed is fixed so that runs repeat. The brick count is saved here, ahead of Build,
  // because the stack reads it when the character starts.
  void SetUp() override {
    GlobalRandom().InitState(11);
    RockController::RockList.clear();
    feedback.Attach(world);
    // The event is global and the handler captures this fixture, so the owner and id given here
    // must match the Unsubscribe in TearDown. A leftover handler would write into a destroyed
    // fixture.
    EventsController::OnPlayerDamageDealEvent.Subscribe(this, 1, [this](int n, Vector3 at) {
      deals.push_back({n, at});
    });
    EventsController::OnPlayerAttackTownhallEvent.Subscribe(this, 2, [this](Transform* t) { townhall.push_back(t); });
    PPController::SetItem(PPKeys::Rock, 2);
  }
  void TearDown() override {
    EventsController::OnPlayerDamageDealEvent.Unsubscribe(this, 1);
    EventsController::OnPlayerAttackTownhallEvent.Unsubscribe(this, 2);
    RockController::RockList.clear();
    SetStore(nullptr);
  }
  // Gives a loop a fresh start inside one test. The store must be wiped before SetUp, which saves
  // the two bricks again. A level for the next case has to be saved after this call and before
  // Build. The pointers to the player and its parts keep their old values until Build runs.
  void Restart() {
    TearDown();
    NewWorld();
    store.DeleteAll();
    feedback.Clear();
    deals.clear();
    townhall.clear();
    shows.clear();
    SetUp();
  }

  // The object is created detached, so its components do not start until Build spawns the whole
  // character. The position is relative to the parent.
  GameObject* Child(const char* name, GameObject* parent, Vector3 at = {}) {
    GameObject* go = world.CreateDetached(name, parent);
    go->transform()->SetLocalPosition(at);
    return go;
  }

  // Assembles and wires the whole hierarchy before spawning it, so that components find their
  // references when they start. The extra callback runs last before the spawn, when the player,
  // animator and guns already exist, and is the place to add parts that must be present at start.
  PlayerWeaponController* Build(const std::function<void(GameObject* player)>& extra = {}) {
    player = world.CreateDetached("Player");
    player->tag = Tag::Player;
    player->SetLayer(Layer::Player);
    weapon = player->AddComponent<PlayerWeaponController>();
    player->AddComponent<CharacterController>()->center = {0, 0.9f, 0};

    GameObject* model = Child("Model", player);
    anim = model->AddComponent<Animator>();
    anim->controller = AnimatorRef{"player", PlayerAnimator()};
    model->AddComponent<AnimationEvents>();

    GameObject* front = Child("FrontTrigger", player, {0, 0.9f, 1});
    front->SetLayer(Layer::IgnoreRaycast);
    auto* box = front->AddComponent<BoxCollider>();
    box->size = {1.4f, 1.8f, 1.4f};
    box->isTrigger = true;
    weapon->frontCollider = front->AddComponent<FrontCollider>();

    GameObject* axe = Child("AxePoint", player, {0.3f, 1, 0.2f});
    tool = Child("Tool", axe);
    GameObject* sword = Child("SwordPoint", player);
    trail = sword->AddComponent<TrailRenderer>();
    // Switched off here so that a later true can only come from a swing.
    trail->emitting = false;
    GameObject* shield = Child("ShieldPoint", player);
    GameObject* stack = Child("BrickStack", player, {0, 1, -0.3f});
    for (int i = 0; i < 3; ++i) Child("Slot", stack);
    weapon->rockDepositor = stack->AddComponent<PlayerRockDepositor>();
    guns.clear();
    for (int i = 0; i < 4; ++i) {
      GameObject* g = Child(("Gun " + std::to_string(i)).c_str(), player, {0.3f, 1, 0.3f});
      // The guns rest at yaws of 10, 20, 30 and 40 degrees. No gun rests along the facing and no
      // two share a pose, so a turn or a restore to the wrong pose shows up.
      g->transform()->SetLocalEulerAngles({0, 10.0f * static_cast<float>(i + 1), 0});
      guns.push_back(g->AddComponent<RecordingGun>());
      weapon->guns.push_back(guns.back());
    }
    GameObject* fx = Child("CheckGunFx", player);
    checkFx = fx->AddComponent<ParticleSystem>();

    weapon->axePoint = axe;
    weapon->swordPoint = sword;
    weapon->shieldPoint = shield;
    weapon->weaponTrail = trail;
    weapon->animator = anim;
    weapon->checkGunParticle = checkFx;
    // Subscribed before the spawn so that a value raised during start-up is caught too. ExpectMode
    // relies on that, since it needs at least one entry even if the test has switched nothing yet.
    weapon->OnShowWeapon.Subscribe(this, 3, [this](bool v) { shows.push_back(v); });
    if (extra) extra(player);
    world.Spawn(player);
    return weapon;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kFrame);
  }
  // Adding one half rounds to the nearest whole frame. A quotient of 5.9999 gives 6 frames, where
  // plain truncation would give 5.
  void Seconds(float s) { Frames(static_cast<int>(s / kFrame + 0.5f)); }

  // Unlike Child, this creates the object in the running world. The collider is solid, and a
  // caller that wants a trigger sets isTrigger afterwards. Contacts are noticed only once frames
  // have been stepped.
  GameObject* Box(const char* name, const char* tag, int layer, Vector3 at, float size = 0.5f) {
    GameObject* go = world.CreateObject(name);
    go->tag = tag;
    go->SetLayer(layer);
    go->transform()->SetPosition(at);
    go->AddComponent<BoxCollider>()->SetSize({size, size, size});
    return go;
  }
  // Returns null when no health is asked for, although the object still exists. The tag stays
  // Enemy whatever layer is given, so a case on the player's layer differs from an enemy by the
  // layer alone.
  ALife* Target(const char* name, Vector3 at, bool life, bool soldier, int layer = Layer::Enemy) {
    GameObject* go = Box(name, Tag::Enemy, layer, at);
    ALife* l = nullptr;
    if (life) {
      l = go->AddComponent<ObjectLife>();
      l->health = 100;
      l->maxHealth = 100;
    }
    if (soldier) go->AddComponent<NPCController>();
    return l;
  }

  // A rock at the origin whose pieces stand where given, in world space.
  RockController* Rock(const std::vector<Vector3>& pieces) {
    GameObject* root = world.CreateObject("Rock");
    auto* rock = root->AddComponent<RockController>();
    GameObject* holder = world.CreateObject("Pieces", root->transform());
    for (size_t i = 0; i < pieces.size(); ++i) {
      GameObject* p = world.CreateObject("Piece " + std::to_string(i), holder->transform());
      p->tag = Tag::RockStatic;
      p->SetLayer(Layer::Objects);
      p->transform()->SetPosition(pieces[i]);
      p->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
      // Kinematic bodies do not fall, so pieces placed in the air stay at the given positions.
      p->AddComponent<Rigidbody>()->SetKinematic(true);
    }
    return rock;
  }
  // The index is the piece's place in the list given to Rock. This works because a piece that is
  // knocked loose keeps its place among the holder's children.
  static bool Loose(RockController* rock, int i) {
    return rock->pieceHolder()->GetChild(i)->gameObject()->CompareTag(Tag::RockDynamic);
  }

  // A null reference counts as inactive. This reads the object's own flag and ignores whether a
  // parent is switched off.
  bool Active(const Ref<GameObject>& go) const { return go && go->activeSelf(); }
  bool GunShown(int i) const { return guns[static_cast<size_t>(i)]->gameObject()->activeSelf(); }

  // Everything that tells the two outfits apart.
  void ExpectMode(bool attack, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(weapon->weaponsOut(), attack);
    EXPECT_EQ(Active(weapon->axePoint), !attack);
    EXPECT_EQ(Active(weapon->swordPoint), attack);
    EXPECT_EQ(Active(weapon->shieldPoint), attack);
    EXPECT_EQ(GunShown(weapon->currentGun), attack);
    // Two bricks are saved before the character starts, so the first slot is filled and its active
    // flag follows the mode. An empty slot would tell nothing.
    EXPECT_EQ(weapon->rockDepositor->brickList[0]->activeSelf(), !attack) << "the brick stack";
    EXPECT_EQ(anim->GetBool("HoldingGun"), attack);
    EXPECT_EQ(anim->GetLayerWeight(1), attack ? 0.0f : 1.0f);
    EXPECT_EQ(anim->GetLayerWeight(2), attack ? 1.0f : 0.0f);
    // The assertion guards the call to back() on an empty list. It leaves this helper only, and
    // the calling test carries on.
    ASSERT_FALSE(shows.empty());
    EXPECT_EQ(shows.back(), attack) << "OnShowWeapon";
  }

  // These counts run from the last Restart or the start of the test, so later checks in a test
  // expect running totals.
  int Pulses() const { return feedback.Count("haptic light"); }
  int AxeSounds() const { return feedback.Count("sound axeHitClip"); }
  int SwordSounds() const { return feedback.Count("sound swordHitClip"); }
  int PistolSounds() const { return feedback.Count("sound playerPistolClip"); }
  int AutoSounds() const { return feedback.Count("sound playerSMGClip"); }

  FeedbackRecorder feedback;
  // These raw pointers refer to objects owned by the world. Each Build replaces them, and none may
  // be used after Restart until then.
  GameObject* player = nullptr;
  PlayerWeaponController* weapon = nullptr;
  Animator* anim = nullptr;
  GameObject* tool = nullptr;
  TrailRenderer* trail = nullptr;
  ParticleSystem* checkFx = nullptr;
  std::vector<RecordingGun*> guns;
  std::vector<DamageDeal> deals;
  std::vector<Transform*> townhall;
  std::vector<bool> shows;
};

}  // namespace

// ---------------------------------------------------------------- modes

TEST_F(Weapons, EachTriggerPutsTheCharacterInItsMode) {
  // Each row starts in the opposite mode to the one it expects, so a trigger that did nothing
  // would fail the row.
  struct Case {
    const char* what;
    bool startInAttack;
    std::function<void(Weapons&)> act;
    bool attack;
  } cases[] = {
      {"reaching home", true, [](Weapons&) { EventsController::RaiseReachHomeEvent(); }, false},
      {"a building slot takes a brick", true, [](Weapons&) { EventsController::RaiseUseRockEvent(); }, false},
      {"an armour level-up", false, [](Weapons&) { EventsController::RaiseArmorLevelUpEvent(); }, true},
      {"the joystick's disable event", false, [](Weapons&) { FloatingJoystick::OnInputDisableEvent.Raise(false); },
       true},
      {"a Command trigger meets the character", false,
       [](Weapons& t) {
         // A three-unit box centred at height 1 surrounds the character, so it meets the
         // character's own collider.
         t.Box("Command", Tag::Command, Layer::Default, {0, 1, 0}, 3)->GetComponent<BoxCollider>()->isTrigger = true;
         t.Frames(3);
       },
       true},
      {"a rock piece enters the front trigger", true,
       [](Weapons& t) {
         // The front trigger spans z 0.3 to 1.7 and this half-unit piece spans z 0.95 to 1.45, so
         // it lies well inside.
         t.Box("Piece", Tag::RockStatic, Layer::Objects, {0, 0.5f, 1.2f});
         t.Frames(3);
       },
       false},
      {"an enemy enters the front trigger", false,
       [](Weapons& t) {
         t.Box("Soldier", Tag::Enemy, Layer::Enemy, {0, 0.5f, 1.2f});
         t.Frames(3);
       },
       true},
  };
  for (const Case& c : cases) {
    Restart();
    Build();
    Frames(1);
    ExpectMode(false, std::string(c.what) + ": the level starts in mining mode");
    // Rows that expect mining must first leave it, since the level starts there.
    if (c.startInAttack) weapon->ReadyForAttack();
    c.act(*this);
    ExpectMode(c.attack, c.what);
  }

  // The front trigger also picks the swing; the character's own trigger opens an enemy-base gate.
  Restart();
  Build();
  Frames(1);
  GameObject* gate = Box("Gate", Tag::EnemyBase, Layer::Default, {0, 1, 0}, 3);
  gate->GetComponent<BoxCollider>()->isTrigger = true;
  Box("Piece", Tag::RockStatic, Layer::Objects, {0, 0.5f, 1.2f});
  Frames(3);
  EXPECT_FALSE(gate->activeSelf()) << "an EnemyBase trigger is switched off by the character";
  EXPECT_TRUE(anim->GetBool("AxeAttack"));
  EXPECT_FALSE(anim->GetBool("SwordAttack"));

  // Disabled, the controller hears no game events.
  weapon->SetEnabled(false);
  EventsController::RaiseArmorLevelUpEvent();
  EXPECT_FALSE(weapon->weaponsOut());
}

TEST_F(Weapons, TheJoystickDisableTurnsTheCharacterToTheViewOverAQuarterSecond) {
  Build();
  Frames(1);
  // The argument is true here, while the mode table raises the same event with false. Weapons come
  // out for both values.
  FloatingJoystick::OnInputDisableEvent.Raise(true);
  EXPECT_TRUE(weapon->weaponsOut()) << "weapons come out at once";
  Seconds(0.1f);
  EXPECT_GT(Angle(player->transform()->localRotation(), Quaternion::Euler({0, 180, 0})), 1.0f) << "still turning";
  // The total is now about 0.3 seconds, just past the quarter second the turn takes.
  Seconds(0.2f);
  EXPECT_LT(Angle(player->transform()->localRotation(), Quaternion::Euler({0, 180, 0})), 0.01f);
}

TEST_F(Weapons, TheAttackLoopRunsWhileAnyEnemyIsInFrontAndARockSwitchesToMining) {
  Build();
  Frames(1);
  const Vector3 inside{0, 0.5f, 1.2f}, away{0, 0.5f, 30};
  GameObject* a = Box("A", Tag::Enemy, Layer::Enemy, inside);
  // Shifted by 0.3, both boxes overlap the front trigger at once, so the count must reach 2 rather
  // than being a simple yes or no.
  GameObject* b = Box("B", Tag::Enemy, Layer::Enemy, inside + Vector3{0.3f, 0, 0});
  Frames(3);
  EXPECT_EQ(weapon->colFound, 2);
  EXPECT_TRUE(anim->GetBool("SwordAttack"));

  a->transform()->SetPosition(away);
  Frames(3);
  EXPECT_EQ(weapon->colFound, 1);
  EXPECT_TRUE(anim->GetBool("SwordAttack")) << "one enemy is still in front";

  // A rock in reach while an enemy stands there too: the tool comes out.
  GameObject* piece = Box("Piece", Tag::RockStatic, Layer::Objects, inside - Vector3{0.4f, 0, 0});
  Frames(3);
  ExpectMode(false, "a rock enters among enemies");
  EXPECT_TRUE(anim->GetBool("AxeAttack"));
  EXPECT_FALSE(anim->GetBool("SwordAttack"));

  // The next enemy that comes switches back.
  a->transform()->SetPosition(inside);
  Frames(3);
  ExpectMode(true, "the next enemy entry");
  EXPECT_EQ(weapon->colFound, 2);
  EXPECT_FALSE(anim->GetBool("AxeAttack"));
  EXPECT_TRUE(anim->GetBool("SwordAttack"));

  piece->tag = Tag::RockDynamic;  // knocked loose, then leaving
  piece->transform()->SetPosition(away);
  Frames(3);
  // The axe flag was already off since A came back. This checks that a piece leaving under its
  // loose tag does not turn it on again.
  EXPECT_FALSE(anim->GetBool("AxeAttack"));

  a->transform()->SetPosition(away);
  b->transform()->SetPosition(away);
  Frames(3);
  EXPECT_EQ(weapon->colFound, 0);
  EXPECT_FALSE(anim->GetBool("SwordAttack")) << "the last enemy left";
}

// ---------------------------------------------------------------- damage tiers and guns

TEST_F(Weapons, TheDamageLevelSetsMeleeDamageGunAndShotDamage) {
  // The rows sit on the edges of bands of five levels. Melee damage is 10 plus 2 per level, the
  // gun is the level divided by 5 and rounded down, and a shot does 4 plus the gun's index. Level
  // 14 gives 38, gun 2 and 6.
  struct Case {
    int level, damageDeal, gun;
    float shot;
  } cases[] = {{0, 10, 0, 4},  {4, 18, 0, 4},  {5, 20, 1, 5},  {9, 28, 1, 5},
               {10, 30, 2, 6}, {14, 38, 2, 6}, {15, 40, 3, 7}, {19, 48, 3, 7}};
  // At start and on every level-up, in attack mode and in mining mode.
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    Restart();
    // Saved after Restart, which wipes the store, and before Build, so that the controller reads
    // it at start.
    PPController::SetItem(PPKeys::DamageLevel, c.level);
    Build();
    Frames(1);
    EXPECT_EQ(weapon->damageDeal, c.damageDeal);
    EXPECT_EQ(weapon->currentGun, c.gun);
    EXPECT_EQ(weapon->currentDamage, c.shot);
    EXPECT_EQ(anim->GetInteger("WeaponUpgrade"), c.level);
  }
  // This loop keeps the controller left over from level 19, so its first step goes down to level
  // 0. Changing to a lower gun is covered as well as moving up.
  for (const Case& c : cases) {
    SCOPED_TRACE("level-up to " + std::to_string(c.level));
    PPController::SetItem(PPKeys::DamageLevel, c.level);
    weapon->ReadyForAttack();
    EventsController::RaiseDamageLevelUpEvent();
    EXPECT_EQ(weapon->damageDeal, c.damageDeal);
    EXPECT_EQ(weapon->currentDamage, c.shot);
    for (int g = 0; g < 4; ++g) EXPECT_EQ(GunShown(g), g == c.gun) << "gun " << g << ": only the tier's gun is held";
    weapon->FireBulletCallback();
    EXPECT_EQ(guns[static_cast<size_t>(c.gun)]->damage, c.shot);
  }

  // Upgrade adds a level and tells everyone: 4 -> 5 changes gun.
  PPController::SetItem(PPKeys::DamageLevel, 4);
  // Brings the controller down to gun 0 first. Without this it would still hold gun 3 from level
  // 19, and the change from 4 to 5 would not be tested.
  EventsController::RaiseDamageLevelUpEvent();
  weapon->Upgrade();
  EXPECT_EQ(PPController::GetItem(PPKeys::DamageLevel), 5);
  EXPECT_EQ(weapon->currentGun, 1);
  EXPECT_TRUE(GunShown(1));
  EXPECT_FALSE(GunShown(0));
  weapon->ReadyForMine();
  for (int g = 0; g < 4; ++g) EXPECT_FALSE(GunShown(g)) << "no gun is held while mining";
}

TEST_F(Weapons, TheGunCheckPlaysOnlyWhenTheMiningLayerIsIdle) {
  Build();
  Frames(1);
  EXPECT_TRUE(checkFx->isPlaying()) << "the level starts with the mining layer idle";
  // Clears the effect that started with the level, so that a later isPlaying can only mean a new
  // check.
  checkFx->Stop(true);
  Frames(2);

  // Mid-swing, the upgrade does not interrupt the swing with the gun check.
  anim->SetBool("AxeAttack", true);
  Seconds(0.3f);
  // If the swing had not begun, the next checks would say nothing about interrupting it, so the
  // test stops here.
  ASSERT_TRUE(anim->IsPlaying(1));
  PPController::SetItem(PPKeys::DamageLevel, 1);
  EventsController::RaiseDamageLevelUpEvent();
  EXPECT_FALSE(anim->IsTriggerSet("CheckGun"));
  EXPECT_FALSE(checkFx->isPlaying());
  EXPECT_EQ(anim->GetInteger("WeaponUpgrade"), 1);

  // In attack mode the mining layer shows nothing, so the check plays.
  weapon->ReadyForAttack();
  PPController::SetItem(PPKeys::DamageLevel, 2);
  EventsController::RaiseDamageLevelUpEvent();
  // No frame runs between the event and this line, so the trigger is read before a transition can
  // consume it.
  EXPECT_TRUE(anim->IsTriggerSet("CheckGun"));
  EXPECT_TRUE(checkFx->isPlaying());
}

TEST_F(Weapons, AShotLoadsThePlayersSideAndFiresAlongTheFacing) {
  Build();
  player->transform()->SetEulerAngles({0, 90, 0});  // facing +x
  Frames(1);
  RecordingGun* pistol = guns[0];
  const Quaternion pistolRest = pistol->transform()->localRotation();
  weapon->FireBulletCallback();
  EXPECT_EQ(PistolSounds(), 1);
  EXPECT_EQ(AutoSounds(), 0);
  EXPECT_EQ(pistol->loads, 1);
  EXPECT_EQ(pistol->fires, 1);
  EXPECT_EQ(pistol->bulletLayer, Layer::Player);
  EXPECT_EQ(pistol->collideLayer, Layer::Enemy);
  EXPECT_EQ(pistol->tag, "Enemy");
  EXPECT_EQ(pistol->source, player->transform());
  // The pistol itself is yawed 10 degrees from the character, so an exact +x shows that the
  // direction comes from the character and not from the gun's pose.
  ExpectNear(pistol->dir, {1, 0, 0}, 1e-5f, "the character's facing");
  EXPECT_EQ(pistol->damage, 4);
  EXPECT_LT(Angle(pistol->transform()->localRotation(), pistolRest), 0.01f) << "the pistol keeps its pose";

  // An automatic gun is turned along the facing for the shot and back to rest on leaving the aim.
  PPController::SetItem(PPKeys::DamageLevel, 7);
  EventsController::RaiseDamageLevelUpEvent();
  RecordingGun* rifle = guns[1];
  const Quaternion rifleRest = rifle->transform()->localRotation();
  // The resting pose is stored when the gun is chosen, before its first shot turns it.
  EXPECT_LT(Angle(weapon->lastgunRotation, rifleRest), 0.01f);
  weapon->FireBulletCallback();
  EXPECT_EQ(AutoSounds(), 1);
  EXPECT_EQ(rifle->fires, 1);
  EXPECT_EQ(rifle->damage, 5);
  // At rest the rifle's world yaw is 90 + 20 = 110 degrees. For the shot it must be exactly 90.
  EXPECT_LT(Angle(rifle->transform()->rotation(), Quaternion::LookRotation({1, 0, 0})), 0.01f);
  EventsController::RaiseAutoGunStateExit();
  EXPECT_LT(Angle(rifle->transform()->localRotation(), rifleRest), 0.01f);

  // The pistol has no resting pose to go back to.
  PPController::SetItem(PPKeys::DamageLevel, 0);
  EventsController::RaiseDamageLevelUpEvent();
  // A yaw of 45 differs from the pistol's built pose of 10, so a wrongly applied restore would be
  // visible.
  pistol->transform()->SetLocalEulerAngles({0, 45, 0});
  EventsController::RaiseAutoGunStateExit();
  EXPECT_LT(Angle(pistol->transform()->localRotation(), Quaternion::Euler({0, 45, 0})), 0.01f);

  // A tier past the gun list fires nothing rather than reaching outside it.
  PPController::SetItem(PPKeys::DamageLevel, 25);
  EventsController::RaiseDamageLevelUpEvent();
  weapon->ReadyForAttack();
  weapon->FireBulletCallback();
  EventsController::RaiseAutoGunStateExit();
  int fires = 0;
  for (RecordingGun* g : guns) fires += g->fires;
  // One pistol shot and one rifle shot came earlier in this test, so the last callback must have
  // added nothing.
  EXPECT_EQ(fires, 2);
}

// ---------------------------------------------------------------- hits

TEST_F(Weapons, TheToolHitsRockPiecesInTheNarrowFrontBoxOnly) {
  Build();
  Frames(1);
  // Eight pieces, so two hits stay below the threshold (6) and do not finish the rock.
  RockController* rock = Rock({{0, 0.3f, 1},        // in the tool's box
                               {0.6f, 1.5f, 1.6f},  // in the tool's box
                               {1.3f, 0.3f, 1},     // beside it: only the sword's box reaches this far
                               {0, 0.3f, 2.3f},     // beyond the tool's box, inside the sword's
                               {0, 0.3f, 20},
                               {1, 0.3f, 20},
                               {2, 0.3f, 20},
                               {3, 0.3f, 20}});
  // The front trigger also sees these pieces and starts a real swing. Two frames let physics
  // register the colliders but end well before that swing's hit frame, which would add its own
  // pulse and spoil the exact counts.
  Frames(2);
  weapon->AxeAttackCallback();
  EXPECT_EQ(Pulses(), 1);
  EXPECT_EQ(AxeSounds(), 1);
  EXPECT_TRUE(Loose(rock, 0));
  EXPECT_TRUE(Loose(rock, 1));
  // Pieces are half a unit wide, so piece 2 begins at x 1.05 and piece 3 at z 2.05. The tool's box
  // has to end short of both.
  EXPECT_FALSE(Loose(rock, 2));
  EXPECT_FALSE(Loose(rock, 3));
  EXPECT_EQ(rock->stoneBroken, 2);

  // Loose pieces are out of reach; the next swing meets nothing and makes no sound.
  Frames(2);
  weapon->AxeAttackCallback();
  // The pulse marks a swing and comes even on a miss, while the sound needs something to be hit.
  EXPECT_EQ(Pulses(), 2);
  EXPECT_EQ(AxeSounds(), 1);
  EXPECT_EQ(rock->stoneBroken, 2);

  // An unfinished building slot (Objects layer, no rock) rings but breaks nothing.
  Box("Slot", Tag::Untagged, Layer::Objects, {0, 0.5f, 1.2f});
  Frames(2);
  weapon->AxeAttackCallback();
  EXPECT_EQ(AxeSounds(), 2);
  EXPECT_EQ(rock->stoneBroken, 2);
}

TEST_F(Weapons, TheMiningSwingsHitFrameBreaksTheRockInFront) {
  Build();
  Frames(1);
  std::vector<Vector3> at{{0, 0.3f, 1.2f}, {0.3f, 0.3f, 1.5f}};
  // Six pieces far out of reach bring the total to eight, so the two hits cannot finish the rock.
  for (int i = 0; i < 6; ++i) at.push_back({static_cast<float>(i), 0.3f, 40});
  RockController* rock = Rock(at);
  // At 0.3 seconds the swing has begun but its hit frame has not come. By 0.8 seconds it has.
  Seconds(0.3f);
  EXPECT_TRUE(anim->GetBool("AxeAttack")) << "the front trigger saw the rock";
  EXPECT_EQ(rock->stoneBroken, 0);
  Seconds(0.5f);
  EXPECT_EQ(rock->stoneBroken, 2) << "the swing's hit frame arrived";
  // A lower bound, because each further swing of the loop pulses as well. The broken count can be
  // exact since only two pieces are in reach.
  EXPECT_GE(Pulses(), 1);
}

TEST_F(Weapons, ASwordHitHurtsEveryEnemyColliderInTheFullFrontBox) {
  // The answered field means the soldier turned on the player, and townhallEvent is expected for a
  // hit on anything that is not a soldier. Health decides neither of them: a collider without it
  // still counts as hit and reports its damage. The two box rows bracket the forward reach, as one
  // target starts at z 2.25 and the other at z 3.25.
  struct Case {
    const char* what;
    Vector3 at;
    bool life, soldier;
    int layer;
    bool hit, answered, townhallEvent;
  } cases[] = {
      {"a soldier", {0, 0.5f, 1.5f}, true, true, Layer::Enemy, true, true, false},
      {"a tower", {0, 0.5f, 1.5f}, true, false, Layer::Enemy, true, false, true},
      {"a collider without health", {0, 0.5f, 1.5f}, false, false, Layer::Enemy, true, false, true},
      {"a soldier without health", {0, 0.5f, 1.5f}, false, true, Layer::Enemy, true, true, false},
      {"an enemy just inside the full box", {1.5f, 0.5f, 2.5f}, true, false, Layer::Enemy, true, false, true},
      {"an enemy beyond the box", {0, 0.5f, 3.5f}, true, false, Layer::Enemy, false, false, false},
      {"one of the player's side", {0, 0.5f, 1.5f}, true, true, Layer::Player, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    PPController::SetItem(PPKeys::DamageLevel, 5);  // 20 per blow
    Build();
    ALife* life = Target("Target", c.at, c.life, c.soldier, c.layer);
    Frames(2);
    if (life) life->health = 100;  // a soldier takes its health from the levels at start
    // Drops anything recorded during start-up, so that the count below belongs to this one blow.
    deals.clear();
    weapon->SwordAttackCallback();
    EXPECT_EQ(Pulses(), 1);
    EXPECT_EQ(SwordSounds(), c.hit ? 1 : 0);
    if (life) {
      EXPECT_EQ(life->Health(), c.hit ? 80 : 100);
    }
    // Stops the test on a wrong count, so that reading the first entry below is valid.
    ASSERT_EQ(deals.size(), c.hit ? 1u : 0u);
    if (c.hit) {
      EXPECT_EQ(deals[0].amount, 20);
      ExpectNear(deals[0].at, c.at, 1e-4f, "the damage number stands on the collider");
    }
    EXPECT_EQ(townhall.size(), c.townhallEvent ? 1u : 0u);
    if (c.townhallEvent) {
      // The event carries the attacker's transform, not that of the target.
      EXPECT_EQ(townhall[0], player->transform());
    }
    if (c.soldier) {
      // Each case has a new world with at most one soldier, so the first one found is the target.
      NPCController* npc = world.FindObjectOfType<NPCController>();
      EXPECT_EQ(npc->state == NPCState::Override, c.answered);
      EXPECT_EQ(npc->playerT.get(), c.answered ? player : nullptr);
    }
  }

  // Several at once: each takes the blow and each raises its own events.
  Restart();
  // Restart wiped the saved level, so a blow is back to 10 and each target goes from 100 to 90.
  Build();
  ALife* a = Target("A", {-0.5f, 0.5f, 1.5f}, true, false);
  ALife* b = Target("B", {0.5f, 0.5f, 1.5f}, true, false);
  Frames(2);
  weapon->SwordAttackCallback();
  EXPECT_EQ(SwordSounds(), 1) << "one sound per swing";
  EXPECT_EQ(a->Health(), 90);
  EXPECT_EQ(b->Health(), 90);
  EXPECT_EQ(deals.size(), 2u);
  EXPECT_EQ(townhall.size(), 2u);
}

TEST_F(Weapons, TheSwordTrailShowsForOneSecondAfterTheLastSwingStart) {
  Build();
  Frames(1);
  weapon->SwordAttackStartCallback();
  EXPECT_TRUE(trail->emitting);
  Seconds(0.6f);
  // The first switch-off was due at 1.0 seconds and this swing, at 0.6, moves it to 1.6. The trail
  // is therefore still on at 1.2 and off at 1.7.
  weapon->SwordAttackStartCallback();
  Seconds(0.6f);
  EXPECT_TRUE(trail->emitting) << "the second swing put the switch-off back";
  Seconds(0.5f);
  EXPECT_FALSE(trail->emitting);
}

TEST_F(Weapons, TheModelsClipEventsReachTheControllerThroughTheRelay) {
  Build();
  std::vector<Vector3> at{{0, 0.3f, 1.2f}};
  for (int i = 0; i < 7; ++i) at.push_back({static_cast<float>(i), 0.3f, 40});
  RockController* rock = Rock(at);
  Frames(2);
  // The relay sits beside the animator on the model, while the controller is on the root above.
  // Its handlers are called directly here, so no clip has to reach an event frame.
  AnimationEvents* relay = anim->GetComponent<AnimationEvents>();
  relay->AxeAttackEvent();
  EXPECT_EQ(rock->stoneBroken, 1);
  relay->SwordAttackStartEvent();
  EXPECT_TRUE(trail->emitting);
  relay->FireBulletEvent();
  EXPECT_EQ(guns[0]->fires, 1);
  relay->SwordAttackEvent();
  // One pulse comes from the axe and one from the sword. The shot in between adds none.
  EXPECT_EQ(Pulses(), 2);
  relay->BowAttackEvent();  // nobody on the player answers these
  relay->ChestOpenEvent();
}

// ---------------------------------------------------------------- models and hooks

TEST_F(Weapons, WeaponModelsFollowTheDamageLevelInTheirBand) {
  std::vector<std::vector<GameObject*>> bands;
  Build([&](GameObject* p) {
    // The lower bound belongs to a band and the upper one does not: level 5 shows the first model
    // of the second band, and level 20 shows nothing at all.
    const int ranges[3][2] = {{0, 5}, {5, 10}, {10, 20}};
    for (const auto& r : ranges) {
      GameObject* holder = Child("Band", p);
      auto* select = holder->AddComponent<SelectWeapon>();
      select->minRange = r[0];
      select->maxRange = r[1];
      bands.emplace_back();
      for (int i = 0; i < 5; ++i) {
        bands.back().push_back(Child("Model", holder));
        select->guns.push_back(bands.back().back());
      }
    }
  });
  // Lists the active models as pairs of band and index, so a model left on in another band fails
  // the comparison as well.
  auto shown = [&] {
    std::vector<std::pair<int, int>> out;
    for (size_t b = 0; b < bands.size(); ++b)
      for (size_t i = 0; i < bands[b].size(); ++i)
        if (bands[b][i]->activeSelf()) out.emplace_back(static_cast<int>(b), static_cast<int>(i));
    return out;
  };
  Frames(1);
  EXPECT_EQ(shown(), (std::vector<std::pair<int, int>>{{0, 0}})) << "at start";
  // The last band covers ten levels with five models. Level 12 shows index 2, and level 19, nine
  // above the band's start, shows the last model.
  struct Case {
    int level;
    std::vector<std::pair<int, int>> shown;
  } cases[] = {{4, {{0, 4}}}, {5, {{1, 0}}}, {9, {{1, 4}}}, {12, {{2, 2}}}, {19, {{2, 4}}}, {20, {}}};
  for (const Case& c : cases) {
    PPController::SetItem(PPKeys::DamageLevel, c.level);
    EventsController::RaiseDamageLevelUpEvent();
    EXPECT_EQ(shown(), c.shown) << "level " << c.level;
  }
}

TEST_F(Weapons, ArmourModelsFollowTheArmourLevelAndPopOnlyOnALevelUp) {
  // Level 0 shows no armour. From level 1 the index equals (level + 1) / 5 rounded down, so 3
  // gives 0, 4 gives 1 and 18 gives 3.
  const struct {
    int level, index;
  } cases[] = {{0, -1}, {1, 0}, {3, 0}, {4, 1}, {8, 1}, {9, 2}, {13, 2}, {14, 3}, {18, 3}, {19, 4}};
  std::vector<GameObject*> models;
  ArmorSelection* armour = nullptr;
  auto build = [&](int level) {
    Restart();
    PPController::SetItem(PPKeys::ArmorLevel, level);
    models.clear();
    Build([&](GameObject* p) {
      GameObject* holder = Child("Armour", p);
      armour = holder->AddComponent<ArmorSelection>();
      for (int i = 0; i < 5; ++i) {
        models.push_back(Child("Piece", holder));
        // A scale far from 1 shows whether the pop is relative to the model's own size. The peak
        // expected below is 130, which is 1.3 times 100.
        models.back()->transform()->SetLocalScale({100, 100, 100});
        armour->armors.push_back(models.back());
      }
    });
    Frames(1);
  };
  // Returns -1 when nothing is shown. The check inside the loop fails if a second active model
  // turns up.
  auto shownIndex = [&] {
    int found = -1;
    for (size_t i = 0; i < models.size(); ++i)
      if (models[i]->activeSelf()) {
        EXPECT_EQ(found, -1) << "one model at most";
        found = static_cast<int>(i);
      }
    return found;
  };
  for (const auto& c : cases) {
    build(c.level);
    EXPECT_EQ(shownIndex(), c.index) << "level " << c.level << " at start";
    if (c.index >= 0) {
      EXPECT_EQ(armour->index, c.index);
    }
    // A pop started at level load would still be running after 0.1 seconds and would show in the
    // scale.
    Seconds(0.1f);
    for (GameObject* m : models) EXPECT_EQ(m->transform()->localScale().x, 100) << "no pop at level load";
  }

  // Mining, an armour level-up takes the weapons out and pops the new model.
  build(3);
  ExpectMode(false, "mining before the level-up");
  // Going from 3 to 4 crosses a band edge, so the shown model changes from index 0 to index 1.
  PPController::SetItem(PPKeys::ArmorLevel, 4);
  EventsController::RaiseArmorLevelUpEvent();
  ExpectMode(true, "after the armour level-up");
  EXPECT_EQ(shownIndex(), 1);
  Transform* t = models[1]->transform();
  Seconds(0.15f);
  EXPECT_NEAR(t->localScale().x, 130, 1) << "popped to its largest";
  EXPECT_EQ(t->localScale().x, t->localScale().z);
  // The next level-up comes mid-pop: the same model pops again from its own size.
  PPController::SetItem(PPKeys::ArmorLevel, 5);
  Seconds(0.05f);
  EventsController::RaiseArmorLevelUpEvent();
  Seconds(0.4f);
  EXPECT_EQ(t->localScale().x, 100) << "back to its size after the pop";
}

TEST_F(Weapons, TheMiningSwingDrivesTheToolFromItsStartToItsEndPose) {
  auto proto = std::make_shared<JackHammerSMV>();
  proto->startLocalPos = {0, 0.5f, 0};
  proto->startEularAngle = {-60, 0, 0};
  proto->endLocalPos = {0, 0.1f, 0.3f};
  proto->endEularAngle = {20, 0, 0};
  proto->delay = 0.1f;
  // Build has already set the animator when this callback runs, and the character is not yet
  // spawned, so the hook is in place when the animator starts.
  Build([&](GameObject*) { anim->behaviours.entries.push_back({"JackHammerSMV", Json::object(), proto}); });
  Frames(1);
  // A position that neither pose uses makes the jump to the start pose visible.
  tool->transform()->SetLocalPosition({9, 9, 9});
  anim->SetBool("AxeAttack", true);
  Frames(1);  // the crossfade into the swing starts
  ExpectNear(tool->transform()->localPosition(), proto->startLocalPos, 1e-5f, "jumps to the start pose");
  EXPECT_LT(Angle(tool->transform()->localRotation(), Quaternion::Euler(proto->startEularAngle)), 0.01f);
  // One frame plus 0.05 seconds is still inside the 0.1 second delay, so the tool must not have
  // moved yet.
  Seconds(0.05f);
  ExpectNear(tool->transform()->localPosition(), proto->startLocalPos, 1e-5f, "holds during the delay");
  Seconds(0.3f);
  ExpectNear(tool->transform()->localPosition(), proto->endLocalPos, 1e-4f, "driven to the end pose");
  EXPECT_LT(Angle(tool->transform()->localRotation(), Quaternion::Euler(proto->endEularAngle)), 0.01f);

  // A model with no weapon controller above it runs the swing without the hook doing anything.
  GameObject* loneModel = world.CreateDetached("LoneModel");
  auto* lone = loneModel->AddComponent<Animator>();
  lone->controller = AnimatorRef{"player", PlayerAnimator()};
  lone->behaviours.entries.push_back({"JackHammerSMV", Json::object(), proto});
  world.Spawn(loneModel);
  Frames(1);
  lone->SetBool("AxeAttack", true);
  Frames(10);
  // Layer 1 reached the mining state, so the hook's early exit did not hold back the animation
  // itself.
  EXPECT_EQ(lone->GetCurrentStateName(1), "Mine");
}
