/*
 * Fires pistol and shotgun recipes, directly and through guns, and follows each projectile from
 * the pool to a hit or the end of its range and back. A recipe holds the speed, range, layers,
 * tag, damage and shooter; a gun's Load fills in the side-specific part and Fire sends out pooled
 * bullets. The fixture records the damage and townhall events, so a test can compare what the
 * target lost with what was announced. Flight times follow from range over speed, and frame counts
 * are chosen just before or after the moment that matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/NPCController.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/ObjectLife.h"
#include "core/Tag.h"
#include "platform/base/kv_store.h"
#include "platform/base/random.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/render_data.h"
#include "platform/scene/render_lists.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "player/AutoGun.h"
#include "player/FirePistol.h"
#include "player/FireShotgun.h"
#include "player/PlayerController.h"
#include "player/Projectile.h"
#include "player/Rifle.h"
#include "player/Shotgun.h"
#include "world_fixture.h"

using namespace bf;

namespace {

struct DamageDeal {
  int amount;
  Vector3 at;
};

class Guns : public test::WorldFixture {
 protected:
  void SetUp() override {
    GlobalRandom().InitState(3);
    // The events are shared, not tied to one recipe, so the handlers only record. A test that
    // fires in several cases has to clear both lists itself.
    EventsController::OnPlayerDamageDealEvent.Subscribe(this, 0, [this](int n, Vector3 at) {
      deals.push_back({n, at});
    });
    EventsController::OnPlayerAttackTownhallEvent.Subscribe(this, 0, [this](Transform* t) { townhall.push_back(t); });
    // The player exists only as an identity here: it is never put into play.
    player = world.CreateDetached("Player");
    player->AddComponent<PlayerController>();
    bullet = world.CreateDetached("Bullet");
    auto* box = bullet->AddComponent<BoxCollider>();
    box->size = {0.2f, 0.2f, 0.4f};
    box->isTrigger = true;
    bullet->AddComponent<Rigidbody>()->useGravity = false;
    bullet->AddComponent<Projectile>();
  }
  // Range over speed gives the flight time: the defaults of 40 and 20 mean 0.5 s, or 30 frames.
  // Layers, tag and shooter are left for the test or a gun's Load to fill in.
  template <class R>
  R* Recipe(float speed = 40, float range = 20) {
    auto* r = world.CreateObject("Recipe")->AddComponent<R>();
    r->bulletPref.root = bullet;
    r->speed = speed;
    r->range = range;
    return r;
  }
  ALife* Target(const std::string& name, const char* tag, int layer, Vector3 at, float health = 100) {
    GameObject* go = world.CreateObject(name);
    go->tag = tag;
    go->SetLayer(layer);
    go->transform()->SetPosition(at);
    go->AddComponent<CapsuleCollider>();
    auto* life = go->AddComponent<ObjectLife>();
    life->health = health;
    return life;
  }
  // A gun with a spawn point 1 unit ahead of its holder and a muzzle flash.
  template <class G>
  G* Gun(const std::string& name, Vector3 at) {
    // Built detached so that the spawn point and muzzle are set before Spawn brings the gun into
    // play; the gun hides its flash at creation and needs the field by then.
    GameObject* go = world.CreateDetached(name);
    go->transform()->SetPosition(at);
    GameObject* point = world.CreateDetached("SpawnPoint", go);
    point->transform()->SetLocalPosition({0, 0, 1});
    GameObject* flash = world.CreateDetached("Muzzle", go);
    auto* gun = go->AddComponent<G>();
    gun->spawnPoint = point;
    gun->muzzle = flash;
    world.Spawn(go);
    return gun;
  }
  // The projectiles now in flight (the pool hides the others, the templates are out of play).
  std::vector<Projectile*> Flying() {
    std::vector<Projectile*> out;
    world.FindObjectsOfType(out);
    return out;
  }

  GameObject* player = nullptr;
  GameObject* bullet = nullptr;
  std::vector<DamageDeal> deals;
  std::vector<Transform*> townhall;
};

}  // namespace

TEST_F(Guns, AHitDealsTheShotsDamageAndTellsThePlayersSideOnly) {
  struct Case {
    const char* what;
    int bulletLayer, attackLayer;
    const char* tag;
    bool bySource, soldier;
    // A negative damage selects the recipe's own 5, while zero is a real amount and must not fall
    // back. Health loses the exact value but the event carries a whole number, cut and not
    // rounded: 6.7 takes 6.7 and reports 6.
    float damage;
    float lost;
    std::vector<int> dealt;
    bool townhallEvent, answered;
  } cases[] = {
      // clang-format off
      {"a soldier's shot takes the recipe's damage", Layer::Enemy, Layer::Player, Tag::Player, false, false, -1, 5, {}, false, false},
      {"the player's shot at a building", Layer::Player, Layer::Enemy, Tag::Enemy, true, false, 6.7f, 6.7f, {6}, true, false},
      {"the player's shot at a soldier", Layer::Player, Layer::Enemy, Tag::Enemy, true, true, 6, 6, {6}, false, true},
      {"a player-side soldier's shot", Layer::Player, Layer::Enemy, Tag::Enemy, false, true, -1, 5, {5}, false, false},
      {"a zero damage is no negative", Layer::Player, Layer::Enemy, Tag::Enemy, false, false, 0, 0, {0}, false, false},
      // clang-format on
  };
  auto* recipe = Recipe<FirePistol>();
  recipe->baseDamage = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    deals.clear();
    townhall.clear();
    // The target is 5 units off, which a bullet at 40 units a second covers in 0.125 s, about 8
    // frames, well inside the 20 stepped below.
    ALife* target = Target(c.soldier ? "Soldier" : "Tower", c.tag, c.attackLayer, {0, 0, 5});
    NPCController* npc = c.soldier ? target->gameObject()->AddComponent<NPCController>() : nullptr;
    Frames(1);  // a soldier takes its health from the levels at start
    target->health = 100;
    recipe->bulletLayer = c.bulletLayer;
    recipe->attackLayer = c.attackLayer;
    recipe->attackTag = c.tag;
    recipe->source = c.bySource ? player : nullptr;
    recipe->Fire({0, 0, 1}, {0, 0, 0}, c.damage);
    Frames(20);
    EXPECT_FLOAT_EQ(target->health, 100 - c.lost);
    std::vector<int> dealt;
    for (const DamageDeal& d : deals) {
      dealt.push_back(d.amount);
      EXPECT_EQ(d.at, target->transform()->position());
    }
    EXPECT_EQ(dealt, c.dealt);
    // In these cases only the player's own shot at a building raises this event, and it carries
    // the shooter's transform. A soldier hit by the player answers instead by going into the
    // Override state with the player as its target.
    EXPECT_EQ(townhall, c.townhallEvent ? std::vector<Transform*>{player->transform()} : std::vector<Transform*>{});
    if (npc) {
      EXPECT_EQ(npc->state == NPCState::Override, c.answered);
      EXPECT_EQ(npc->playerT.get(), c.answered ? player : nullptr);
    }
    EXPECT_TRUE(Flying().empty()) << "back in the pool";
    // The next case puts its target on the same spot, so this one must be gone first. Destruction
    // waits for the end of a frame, hence the extra step.
    Destroy(target->gameObject());
    Frames(1);
  }
}

TEST_F(Guns, AProjectileFliesPastOtherTagsAndHitsOneTargetOnly) {
  ALife* ally = Target("Ally", Tag::Player, Layer::Player, {0, 0, 3});
  // Two targets on one spot: both touch the bullet in the same physics step.
  ALife* first = Target("First", Tag::Enemy, Layer::Enemy, {0, 0, 8});
  ALife* second = Target("Second", Tag::Enemy, Layer::Enemy, {0, 0, 8});
  auto* recipe = Recipe<FirePistol>();
  recipe->bulletLayer = Layer::Player;
  recipe->attackLayer = Layer::Enemy;
  recipe->attackTag = Tag::Enemy;
  recipe->Fire({0, 0, 1}, {0, 0, 0}, 10);
  Frames(30);
  EXPECT_EQ(ally->health, 100.0f) << "another tag is flown through";
  // The sum is 190 only if 10 was taken once. Which of the two is hit depends on contact order, so
  // the test leaves that open.
  EXPECT_EQ(first->health + second->health, 190.0f) << "one of the two takes the hit, once";
  EXPECT_EQ(deals.size(), 1u);
  // Exactly one free copy: touching two targets in one step must not put the bullet back twice.
  EXPECT_EQ(world.pool().FreeCount(*bullet), 1u);
}

TEST_F(Guns, AScheduledReturnBelongsToItsOwnFlight) {
  auto* recipe = Recipe<FirePistol>(40, 20);  // 0.5 s of flight
  recipe->bulletLayer = Layer::Player;
  recipe->attackLayer = Layer::Enemy;
  recipe->attackTag = Tag::Enemy;

  // An unlucky shot comes back when its range runs out.
  recipe->Fire({1, 0, 0}, {0, 0, 0}, 1);
  ASSERT_EQ(Flying().size(), 1u);
  GameObject* shot = Flying()[0]->gameObject();
  Frames(29);  // 0.483 s
  EXPECT_TRUE(shot->activeSelf());
  EXPECT_NEAR(shot->transform()->position().x, 40 * 0.48f, 1.0f);
  Frames(2);  // 0.517 s
  EXPECT_FALSE(shot->activeSelf());

  // A hit sends it back early; taken out again, its first flight's return must leave it be.
  ALife* near = Target("Near", Tag::Enemy, Layer::Enemy, {0, 0, 2});
  ALife* far = Target("Far", Tag::Enemy, Layer::Enemy, {14, 0, 0});
  recipe->Fire({0, 0, 1}, {0, 0, 0}, 1);
  Frames(6);
  EXPECT_EQ(near->health, 99.0f);
  EXPECT_FALSE(shot->activeSelf());
  Frames(12);  // 0.3 s after the first
  const size_t objects = world.objectCount();
  // Counted from the first shot, this one leaves at 0.3 s. The first flight's return was due at
  // 0.5 s, when the bullet is only 8 units along and short of the target at 14. The check comes at
  // 0.7 s, before the bullet's own return at 0.8 s, so a stale return would leave the far target
  // unhurt.
  recipe->Fire({1, 0, 0}, {0, 0, 0}, 1);
  EXPECT_EQ(world.objectCount(), objects) << "a warm pool makes no new bullet";
  EXPECT_TRUE(shot->activeSelf()) << "the same bullet flies again";
  Frames(24);  // past the first flight's return, short of the second's
  EXPECT_EQ(far->health, 99.0f) << "the trigger is on again and the bullet reached the far target";
}

// A bullet taken out of the pool again, after a hit or at the end of its range, must start its
// streak afresh where it is fired: no point of its last flight, and its body carries it along the
// new aim only. Frames of uneven length, as a real display gives them, with and without a
// physics step between them.
TEST_F(Guns, APooledBulletsTrailFollowsOnlyItsCurrentFlight) {
  SceneLoader loader(world, BF_SOURCE_DIR "/assets");
  GameObject* templ = loader.Template("projectile", nullptr);
  ASSERT_TRUE(templ);
  auto* recipe = Recipe<FirePistol>(40, 20);
  recipe->bulletPref.root = templ;
  recipe->bulletLayer = Layer::Player;
  recipe->attackLayer = Layer::Enemy;
  recipe->attackTag = Tag::Enemy;
  constexpr float kSturdy = 1e6f;  // never falls, and each hit of 1 still shows in a float
  std::vector<ALife*> enemies;
  for (int i = 0; i < 6; ++i)
    enemies.push_back(Target("Enemy" + std::to_string(i), Tag::Enemy, Layer::Enemy,
                             {static_cast<float>(i * 3 - 8), 0, static_cast<float>(5 + i * 2)}, kSturdy));

  Random rnd;
  rnd.InitState(7);
  int checked = 0;
  float nextShot = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    // Steps average about 0.045 s, so 3000 of them cover roughly 135 s. Shots are drawn at most
    // 0.3 s apart, plus up to a frame, against flights of up to 0.5 s, so flights overlap and the
    // pool is cycled hundreds of times.
    world.Step(rnd.Range(1.0f / 144, 1.0f / 12));
    if (world.time().time >= nextShot) {
      nextShot = world.time().time + rnd.Range(0.0f, 0.3f);
      const Vector3 from{rnd.Range(-5.0f, 5.0f), 0.85f, rnd.Range(-5.0f, 0.0f)};
      recipe->Fire({rnd.Range(-1.0f, 1.0f), rnd.Range(-0.2f, 0.2f), 1}, from, 1);
    }
    for (const TrailRenderer* trail : RenderListsOf(world).trails) {
      const Vector3 v = trail->GetComponent<Rigidbody>()->velocity();
      ASSERT_GT(v.SqrMagnitude(), 1.0f) << "frame " << frame << ": a bullet in play stands still";
      const Vector3 along = v.Normalized(), at = trail->transform()->position();
      for (int i = 0; i < trail->pointCount(); ++i) {
        // The vector from the bullet to a trail point. Against a unit direction, the length of the
        // cross product is the distance from the flight line, and the dot product tells how far
        // ahead of the bullet the point lies. Points behind the bullet give a negative dot product
        // and pass.
        const Vector3 d = trail->GetPoint(i).position - at;
        ASSERT_LT(Vector3::Cross(d, along).Magnitude(), 0.05f)
            << "frame " << frame << ": point " << i << " is off the flight";
        ASSERT_LT(Vector3::Dot(d, along), 0.05f) << "frame " << frame << ": point " << i << " is ahead of the bullet";
      }
      // Counts the trails examined, so the checks above cannot pass merely because nothing was in
      // flight.
      ++checked;
    }
  }
  float hits = 0;
  // Each hit takes 1, so the health lost is the number of hits. Floats near a million are 1/16
  // apart, fine enough to keep these subtractions exact.
  for (const ALife* e : enemies) hits += kSturdy - e->health;
  EXPECT_GT(hits, 50) << "many flights ended in a hit";
  EXPECT_GT(checked, 5000);
  EXPECT_LT(world.pool().FreeCount(*templ) + Flying().size(), 40u) << "the same few bullets flew again and again";
}

TEST_F(Guns, ShotgunPelletsFlyLevelWhateverTheAim) {
  struct Case {
    const char* what;
    Vector3 aim;
  } cases[] = {{"straight up", {0, 1, 0}}, {"down and ahead", {0, -1, 1}}, {"ahead", {0, 0, 3}}};
  auto* recipe = Recipe<FireShotgun>(30, 12);
  recipe->pelletCount = 6;
  recipe->baseDamage = 2;
  recipe->bulletLayer = Layer::Player;
  recipe->attackLayer = Layer::Enemy;
  recipe->attackTag = Tag::Enemy;
  recipe->source = player;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Straight up leaves no level direction once the height is dropped, yet pellets at full speed
    // are still expected. The aim of length 3 must not make them faster either. The negative
    // damage selects the recipe's 2.
    recipe->Fire(c.aim, {0, 1, 0}, -1);
    Frames(1);
    const std::vector<Projectile*> pellets = Flying();
    ASSERT_EQ(pellets.size(), 6u);
    for (Projectile* p : pellets) {
      const Vector3 v = p->body->velocity();
      EXPECT_NEAR(v.y, 0, 1e-4f);
      EXPECT_NEAR(v.Magnitude(), 30, 1e-3f);
      EXPECT_NEAR(p->transform()->forward().y, 0, 1e-4f);
      EXPECT_NEAR(p->transform()->position().y, 1, 1e-4f);
      EXPECT_EQ(p->baseDamage, 2.0f);
      EXPECT_FALSE(p->source) << "pellets carry no shooter";
      if (c.aim.z > 0) {
        EXPECT_GT(v.z, 0) << "the spread stays around the aim";
      }
    }
    EXPECT_NE(pellets[0]->body->velocity(), pellets[1]->body->velocity()) << "a spread, not one line";
    Frames(30);  // all back after 0.4 s
  }
}

TEST_F(Guns, GunsLoadASharedRecipeAndFireItBackToBack) {
  auto* recipe = Recipe<FirePistol>();
  recipe->baseDamage = 5;
  auto* mine = Gun<AutoGun>("PlayerGun", {0, 0, 0});
  auto* theirs = Gun<Rifle>("EnemyRifle", {10, 0, 0});
  mine->firePistol = recipe;
  theirs->firePistol = recipe;
  EXPECT_FALSE(mine->muzzle->activeSelf()) << "hidden at creation";
  EXPECT_FALSE(theirs->muzzle->activeSelf());

  mine->Load(Layer::Player, Layer::Enemy, Tag::Enemy, player->transform());
  mine->Fire({0, 0, 1}, 6);
  // Load overwrites the layers, tag and source in the recipe both guns share. The first bullet is
  // already out, so it must have taken its own values at Fire, or it would change sides here.
  theirs->Load(Layer::Enemy, Layer::Player, Tag::Player, nullptr);
  theirs->Fire({0, 0, -1}, -1);
  std::vector<Projectile*> shots = Flying();
  ASSERT_EQ(shots.size(), 2u);
  struct Want {
    int layer, attackLayer;
    const char* tag;
    float damage;
    GameObject* source;
    Vector3 from, velocity;
  } want[] = {{Layer::Player, Layer::Enemy, Tag::Enemy, 6, player, {0, 0, 1}, {0, 0, 40}},
              {Layer::Enemy, Layer::Player, Tag::Player, 5, nullptr, {10, 0, 1}, {0, 0, -40}}};
  // The expectations are in firing order, so this relies on the search listing the earlier bullet
  // first.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Projectile* p = shots[static_cast<size_t>(i)];
    EXPECT_EQ(p->gameObject()->layer(), want[i].layer);
    EXPECT_EQ(p->attackLayer, want[i].attackLayer);
    EXPECT_EQ(p->attackTag, want[i].tag);
    EXPECT_EQ(p->baseDamage, want[i].damage);
    EXPECT_EQ(p->source.get(), want[i].source);
    EXPECT_EQ(p->transform()->position(), want[i].from) << "from the spawn point";
    EXPECT_EQ(p->body->velocity(), want[i].velocity);
  }
  EXPECT_TRUE(mine->muzzle->activeSelf());
  EXPECT_TRUE(theirs->muzzle->activeSelf());
  Frames(1);  // 0.017 s
  EXPECT_TRUE(theirs->muzzle->activeSelf());
  // Firing again restarts the flash, so this gun is still lit 0.033 s after its first shot and
  // dark at 0.05 s, while the rifle, which is not fired again, goes dark first.
  mine->Fire({0, 0, 1}, 6);  // cuts the first shot's routine short
  Frames(1);                 // 0.033 s after the first shot, 0.017 s after the second
  EXPECT_FALSE(theirs->muzzle->activeSelf()) << "the pistol's flash lasts 0.03 s";
  EXPECT_TRUE(mine->muzzle->activeSelf()) << "the first shot's hide was stopped with its routine";
  Frames(1);
  EXPECT_FALSE(mine->muzzle->activeSelf()) << "0.02 s after the last shot";
  EXPECT_EQ(Flying().size(), 3u);

  // A shotgun loads its own pellet recipe, not the pistol recipe it may also hold.
  auto* spread = Recipe<FireShotgun>();
  spread->pelletCount = 3;
  auto* shotgun = Gun<Shotgun>("Shotgun", {-10, 0, 0});
  shotgun->firePistol = recipe;
  shotgun->fireShotgun = spread;
  shotgun->Load(Layer::Enemy, Layer::Player, Tag::Player, nullptr);
  EXPECT_EQ(spread->attackTag, Tag::Player);
  EXPECT_EQ(recipe->attackTag, Tag::Player) << "left as the rifle loaded it";
  // The tag already equals Tag::Player from the rifle's Load, so a stray write of the same value
  // would go unnoticed. The marker makes one visible.
  recipe->attackTag = "untouched";
  shotgun->Load(Layer::Enemy, Layer::Player, Tag::Player, nullptr);
  EXPECT_EQ(recipe->attackTag, "untouched");
  shotgun->Fire({0, 0, 1}, -1);
  EXPECT_EQ(Flying().size(), 6u);
  EXPECT_TRUE(shotgun->muzzle->activeSelf());

  // Scripts fire a gun through the console with whatever it was last loaded with.
  const CallableFn* fire = FindComponentClass("Rifle")->FindCallable("Fire");
  ASSERT_NE(fire, nullptr);
  ConsoleArgs args;
  // The words are the aim and the damage. The later call gives an aim of two numbers and no
  // damage, and must be refused instead of fired with made-up values.
  args.words = {"0,0,1", "7"};
  EXPECT_TRUE((*fire)(*theirs, args).ok);
  EXPECT_EQ(Flying().size(), 7u);
  args.words = {"0,0"};
  EXPECT_FALSE((*fire)(*theirs, args).ok);
}

TEST_F(Guns, TheProjectileTemplateLoadsAndHits) {
  SceneLoader loader(world, BF_SOURCE_DIR "/assets");
  std::vector<std::string> errors;
  GameObject* templ = loader.Template("projectile", &errors);
  ASSERT_TRUE(templ) << (errors.empty() ? "" : errors[0]);
  auto* box = templ->GetComponent<Collider>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isTrigger);
  auto* body = templ->GetComponent<Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->useGravity);
  EXPECT_FALSE(body->isKinematic) << "it flies on its velocity";
  EXPECT_NE(templ->GetComponent<MeshRenderer>(), nullptr);
  EXPECT_NE(templ->GetComponent<TrailRenderer>(), nullptr);
  ASSERT_NE(templ->GetComponent<Projectile>(), nullptr);
  ASSERT_TRUE(loader.Template("muzzle_flash", &errors)) << (errors.empty() ? "" : errors[0]);

  auto* recipe = Recipe<FirePistol>(40, 20);
  recipe->bulletPref.root = templ;
  recipe->bulletLayer = Layer::Enemy;
  recipe->attackLayer = Layer::Player;
  recipe->attackTag = Tag::Player;
  ALife* hero = Target("Hero", Tag::Player, Layer::Player, {3, 0, 6});
  // The aim is about 6.7 long but only its direction may count: at 40 units a second the hero is
  // reached in about 0.17 s, or 10 frames. Neither the recipe nor this call sets a damage, so the
  // loss of 5 is the recipe type's default.
  recipe->Fire(Vector3(3, 0, 6), {0, 1, 0}, -1);
  Frames(20);
  EXPECT_EQ(hero->health, 95.0f);
  EXPECT_EQ(world.pool().FreeCount(*templ), 1u);

  // A recipe that cannot send its bullets anywhere is refused with the scene.
  const SceneLoadResult bad = loader.LoadSceneText(
      R"({"objects": [{"components": [{"type": "FireShotgun", "fields": {"speed": 0, "pelletCount": 4}}]}]})",
      "bad.json");
  // Flight time is range over speed, so a speed of zero gives none. The pellet count in the text
  // is valid, so one error is expected, naming the field and its limit.
  ASSERT_EQ(bad.errors.size(), 1u);
  EXPECT_NE(bad.errors[0].find("speed is 0, expected above 0"), std::string::npos) << bad.errors[0];
}
