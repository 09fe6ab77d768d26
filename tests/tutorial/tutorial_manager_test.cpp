/*
 * Checks TutorialManager against a small level built in code, without the shipped scene except for
 * one loader test. Level takes over the global store and current world, wires slots, markers,
 * character and tutorial together, and runs one frame. A test then raises game events or moves the
 * character, steps the world for a chosen time, and compares the outcome with short strings such
 * as "0,2" or "2>Slot2:build". Delays are tested from both sides, with a check shortly before the
 * moment and another shortly after. Because the store, the rock list and the event hub are static,
 * only one Level may be alive at a time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/PPController.h"
#include "core/PlayerLife.h"
#include "core/SendTriggerEventUpward3D.h"
#include "economy/BaseController.h"
#include "economy/BaseUpgradePopup.h"
#include "economy/RockController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect.h"
#include "player/PlayerController.h"
#include "tutorial/TutorialManager.h"
#include "ui/ReturnHomeMarker.h"

using namespace bf;

namespace {

constexpr float kFrame = 1 / 60.0f;
constexpr int kNeed = 10;  // bricks every slot of this level needs

// A small level the way the main scene wires the tutorial: twelve slots of the twelve kinds in
// kind order, the home marker with a picture per icon, the rock, enemy-base and chest markers, the
// fence, the enemy-base target, the chest spot, the miner's collection point, the character with
// its life, and the tutorial with its home trigger. Slots named in `built` load finished.
class Level {
 public:
  // The saved keys are written before anything is spawned, so the level starts as it would from a
  // save. For a slot in `built` the stored brick count equals kNeed, which is also its
  // brickToUpgrade, and that is what makes it load finished.
  explicit Level(const std::vector<std::pair<std::string, int>>& keys = {}, const std::vector<int>& built = {}) {
    SetStore(&store);
    World::SetCurrent(&world);
    // The rock list is static and holds transforms of whichever world filled it last, so a new
    // level must start with it empty.
    RockController::RockList.clear();
    for (const auto& [key, value] : keys) store.SetInt(key, value);
    for (int kind : built) store.SetInt(PPController::BaseKey(static_cast<BaseType>(kind)), kNeed);

    brickLook = world.CreateDetached("BrickLook");
    GameObject* canvas = world.CreateDetached("Canvas");
    canvas->AddComponent<RectTransform>();
    home = MakeMarker(canvas, "ReturnHomeMarker", {"home", "build", "visit", "bricks"});
    rockMarker = MakeMarker(canvas, "RockMarker", {"rock"});
    enemyMarker = MakeMarker(canvas, "EnemyBaseMarker", {"enemy"});
    chestMarker = MakeMarker(canvas, "ChestMarker", {"chest"});
    world.Spawn(canvas);

    GameObject* base = world.CreateDetached("Base");
    // Pushing the kinds in ascending order makes a slot's index in `slots` equal to its kind.
    // Finish, Shown and Zones rely on that, and so does the tutorial's own baseList, which is
    // copied from here.
    for (int kind = 0; kind < TutorialManager::kSlotCount; ++kind) slots.push_back(MakeSlot(base, kind));
    world.Spawn(base);

    fence = world.CreateObject("Fence");
    enemyTarget = world.CreateObject("EnemyTarget");
    chestSpot = world.CreateObject("ChestSpot");
    collect = world.CreateObject("Collect");
    homeTarget = world.CreateObject("Home");
    // The 4 by 4 m trigger below is centred here and so covers x -2 to 2 and z -42 to -38. The
    // character starts at the origin, far outside it, and comes home only when a test moves it.
    homeTarget->transform()->SetPosition({0, 0, -40});
    home->target = homeTarget;

    GameObject* player = world.CreateDetached("Player");
    player->SetLayer(Layer::Player);
    player->AddComponent<SphereCollider>()->radius = 0.4f;
    player->AddComponent<PlayerController>();
    auto* life = player->AddComponent<PlayerLife>();
    world.Spawn(player);
    character = player;
    GameObject* data = world.CreateDetached("Data");
    data->AddComponent<DataManager>()->playerLife = life;
    world.Spawn(data);

    GameObject* root = world.CreateDetached("Tutorial");
    GameObject* trigger = world.CreateDetached("HomeTrigger", root);
    trigger->transform()->SetPosition(homeTarget->transform()->position());
    auto* box = trigger->AddComponent<BoxCollider>();
    box->size = {4, 2, 4};
    box->isTrigger = true;
    trigger->AddComponent<SendTriggerEventUpward3D>();
    // The way home starts closed; the tests expect it to open 7 s after the enemy town hall falls.
    trigger->SetActive(false);
    // The tutorial is wired while still detached and spawned last, so the objects it refers to
    // exist and its fields are filled before it starts running.
    tutorial = root->AddComponent<TutorialManager>();
    for (BaseController* s : slots) tutorial->baseList.emplace_back(s);
    tutorial->bridgeFence = fence;
    tutorial->emptyBaseIcon = "build";
    tutorial->interstIcon = "visit";
    tutorial->rockIcon = "bricks";
    tutorial->returnHomeMarker = home;
    tutorial->returnHomeCollider = box;
    tutorial->enemyBaseMarker = enemyMarker;
    tutorial->enemyBaseCollider = enemyTarget;
    tutorial->tutorialMarker = rockMarker;
    tutorial->chestMarker = chestMarker;
    tutorial->chestTarget = chestSpot;
    tutorial->collectMinerRock = collect;
    world.Spawn(root);
    // One frame lets the starting guidance settle, so a test may read the slots and arrows without
    // stepping first, as the "a fresh game" row does with its wait of 0.
    Frames(1);
  }
  // This body runs before the members are destroyed, so neither the global store pointer nor the
  // rock list is left pointing into this level.
  ~Level() {
    RockController::RockList.clear();
    SetStore(nullptr);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kFrame);
  }
  // Adding a half rounds to the nearest frame, so a product that lands just under a whole number
  // does not lose one. 0.4 s gives 24 frames, 6.9 s gives 414, and 0 s gives none.
  void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }

  // Marks a slot finished as its last brick would, and announces it.
  void Finish(int kind) {
    // Takes the shortcut past carrying bricks: the stored count, the flag and the upgrade zone are
    // set by hand to agree with each other. `kind` must be a valid index, since nothing checks it.
    BaseController* slot = slots[static_cast<size_t>(kind)];
    store.SetInt(PPController::BaseKey(slot->baseType), kNeed);
    slot->baseComplete = true;
    slot->baseUpgradePopup->gameObject()->SetActive(true);
    // Raised last, so handlers find the slot already finished. They run inside this call, which is
    // why a table row with a wait of 0 can check the result without a frame being stepped.
    EventsController::RaiseBaseCreateEvent(slot->baseIndex);
  }

  GameObject* AddRock(const std::string& name, Vector3 at) {
    GameObject* rock = world.CreateObject(name);
    rock->transform()->SetPosition(at);
    // The rock is a bare object; being on this list is what makes the tutorial see it. The order
    // of the calls matters, since the earlier of two equally near rocks wins.
    RockController::RockList.push_back(rock->transform());
    return rock;
  }

  // "0,2": the kinds whose slot shows.
  std::string Shown() const {
    std::string out;
    // Reads each slot's own active flag; the index printed is the kind because the slots were made
    // in kind order.
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i]->gameObject()->activeSelf()) out += (out.empty() ? "" : ",") + std::to_string(i);
    return out;
  }
  // "0,2": the kinds whose upgrade zone shows.
  std::string Zones() const {
    std::string out;
    for (size_t i = 0; i < slots.size(); ++i)
      if (const BaseUpgradePopup* z = slots[i]->baseUpgradePopup.get(); z && z->gameObject()->activeSelf())
        out += (out.empty() ? "" : ",") + std::to_string(i);
    return out;
  }
  // "2>Slot2:build": every live arrow's key, target and picture.
  std::string Arrows() const {
    std::string out;
    // Walks the tutorial's arrows in the order of its container. An entry for which Arrow gives
    // null is skipped, so an empty string means that no arrow is live. A hidden arrow still
    // appears here; ArrowsDrawn tells whether it can be seen.
    for (const auto& [key, go] : tutorial->arrowMarker) {
      const ReturnHomeMarker* m = tutorial->Arrow(key);
      if (!m) continue;
      out +=
          (out.empty() ? "" : " ") + std::to_string(key) + ">" + (m->target ? m->target->name : "-") + ":" + Picture(m);
    }
    return out;
  }
  // Whether the live arrows are drawn, "1" per arrow that is.
  std::string ArrowsDrawn() const {
    std::string out;
    // An entry adds one character, '0' when it is hidden or has no marker, so the length also
    // gives the number of entries: "1" is one arrow, drawn.
    for (const auto& [key, go] : tutorial->arrowMarker) out += Drawn(tutorial->Arrow(key)) ? '1' : '0';
    return out;
  }
  static bool Drawn(const ReturnHomeMarker* m) {
    // Two conditions must hold: the marker's own flag, and an icon that is active together with
    // its parents. The flag alone would count a marker whose object is switched off. A null marker
    // counts as not drawn.
    return m && m->isActive && m->homeIcon->gameObject()->activeInHierarchy();
  }
  // The one picture the icon shows.
  static std::string Picture(const ReturnHomeMarker* m) {
    std::string out;
    // The names of the pictures that are on are joined without a separator, so two at once would
    // read "homebuild" and fail the comparison. The arrow is a child of the icon too and has to be
    // left out.
    for (Transform* c : m->homeIcon->transform()->children())
      if (c != m->arrow->transform() && c->gameObject()->activeSelf()) out += c->gameObject()->name;
    return out;
  }

  // Declared before `world`, so the store is destroyed after it.
  MemoryKeyValueStore store;
  World world;
  GameObject* brickLook = nullptr;
  // Indexed by kind. The pointers in this and the following fields belong to `world` and are valid
  // only while it keeps the objects.
  std::vector<BaseController*> slots;
  ReturnHomeMarker* home = nullptr;
  ReturnHomeMarker* rockMarker = nullptr;
  ReturnHomeMarker* enemyMarker = nullptr;
  ReturnHomeMarker* chestMarker = nullptr;
  GameObject* fence = nullptr;
  GameObject* enemyTarget = nullptr;
  GameObject* chestSpot = nullptr;
  GameObject* collect = nullptr;
  GameObject* homeTarget = nullptr;
  GameObject* character = nullptr;
  TutorialManager* tutorial = nullptr;

 private:
  ReturnHomeMarker* MakeMarker(GameObject* canvas, const std::string& name, const std::vector<std::string>& pictures) {
    GameObject* go = world.CreateDetached(name, canvas);
    go->AddComponent<RectTransform>();
    GameObject* icon = world.CreateDetached("HomeIcon", go);
    auto* iconRect = icon->AddComponent<RectTransform>();
    icon->AddComponent<Image>()->sprite = pictures[0];
    // Each picture is a child named after its icon, and just the first starts switched on. The
    // tutorial's icon fields must use the same names: "build", "visit" and "bricks" for the home
    // marker.
    for (size_t i = 0; i < pictures.size(); ++i) {
      GameObject* p = world.CreateDetached(pictures[i], icon);
      p->AddComponent<RectTransform>();
      p->SetActive(i == 0);
    }
    GameObject* arrow = world.CreateDetached("Arrow", icon);
    auto* marker = go->AddComponent<ReturnHomeMarker>();
    marker->homeIcon = iconRect;
    marker->arrow = arrow->AddComponent<RectTransform>();
    return marker;
  }

  BaseController* MakeSlot(GameObject* base, int kind) {
    GameObject* root = world.CreateDetached("Slot" + std::to_string(kind), base);
    // Slots stand 10 m apart along x, so kind 3 is at (30, 0, -50). The character at the origin is
    // 50 m from the nearest one, and finishing a slot is left to Finish or to the save.
    root->transform()->SetPosition({static_cast<float>(kind) * 10, 0, -50});
    auto* slot = root->AddComponent<BaseController>();
    slot->baseType = static_cast<BaseType>(kind);
    slot->brickToUpgrade = kNeed;
    slot->brickTemplates.push_back({"brick", brickLook});
    for (int i = 0; i < 4; ++i) slot->steps.emplace_back(world.CreateDetached("Stage" + std::to_string(i), root));
    GameObject* zone = world.CreateDetached("Zone", root);
    // The zone starts off, so whatever Zones lists was switched on later, by a finished slot
    // loading, by Finish or by the tutorial.
    zone->SetActive(false);
    // Nothing here sets the slot's baseUpgradePopup, yet Finish and Zones read it after the spawn:
    // the slot gets hold of this component by itself, so the zone has to be part of its tree by
    // then.
    zone->AddComponent<BaseUpgradePopup>();
    return slot;
  }
};

// Reads through the global store, as the game does, so it needs a live Level.
int Stored(const char* key) { return Store().GetInt(key); }

}  // namespace

// The whole tutorial by its events, one row per thing the player does; every row checks the stored
// counter and step, the slots that show, the live arrows with their targets and pictures, and the
// upgrade zones that show.
TEST(TutorialManager, UnlocksSlotsStepsAndArrowsInTheTutorialsOrder) {
  Level level;
  level.store.SetInt("Rock", 5);  // the arrows show while bricks are owned
  // `unlocked` is the stored slot counter and `step` the tutorial's state; they move separately.
  // The miner (kind 2) shows while the counter is still 0, finishing it gives 1 for the market,
  // and the finished market takes the counter straight to 3.
  struct Row {
    const char* what;
    std::function<void()> act;
    float wait;
    int unlocked, step;
    const char *shown, *arrows, *zones;
  };
  Level& l = level;
  // The rows build on each other and cannot be reordered. Waits add up across them: the miner's
  // row stops at 0.4 s, before the market shows, and the next row's 0.2 s carries the time past
  // the half second.
  const Row rows[] = {
      {"a fresh game", [] {}, 0, 0, 0, "0", "0>Slot0:build", ""},
      {"the town hall stands: the miner's slot shows at once", [&] { l.Finish(0); }, 0, 0, 1, "0,2", "2>Slot2:build",
       "0"},
      {"the miner stands: the market is asked for and shows half a second on", [&] { l.Finish(2); }, 0.4f, 1, 2, "0,2",
       "1>Slot1:build", "0,2"},
      {"... then it shows", [] {}, 0.2f, 1, 2, "0,1,2", "1>Slot1:build", "0,2"},
      {"the market stands: the blacksmith follows", [&] { l.Finish(1); }, 0.6f, 3, 3, "0,1,2,3", "3>Slot3:build",
       "0,1,2"},
      {"the blacksmith stands: collect the miner's bricks", [&] { l.Finish(3); }, 0.6f, 3, 4, "0,1,2,3",
       "2>Collect:bricks", "0,1,2,3"},
      {"19 bricks from the miner are not its content", [] { EventsController::RaiseBulkDepositRockEvent(19); }, 0, 3, 4,
       "0,1,2,3", "2>Collect:bricks", "0,1,2,3"},
      {"20 are: sell them at the market, nowhere else", [] { EventsController::RaiseBulkDepositRockEvent(20); }, 0, 3,
       5, "0,1,2,3", "1>Slot1:visit", "1"},
      {"coins from the sale: to the blacksmith",
       [] { EventsController::RaisePlayerGetCoinEvent(120, Vector3::zero()); }, 0, 3, 6, "0,1,2,3", "3>Slot3:visit",
       "1,3"},
      {"an upgrade there: the hospital follows", [] { EventsController::RaiseDamageLevelUpEvent(); }, 0.6f, 4, 7,
       "0,1,2,3,4", "4>Slot4:build", "0,1,2,3"},
      {"a second upgrade changes nothing", [] { EventsController::RaiseArmorLevelUpEvent(); }, 0.6f, 4, 7, "0,1,2,3,4",
       "4>Slot4:build", "0,1,2,3"},
      {"the hospital stands: the first barrack follows", [&] { l.Finish(4); }, 0.6f, 5, 8, "0,1,2,3,4,5",
       "5>Slot5:build", "0,1,2,3,4"},
      {"the first barrack stands", [&] { l.Finish(5); }, 0.6f, 5, 9, "0,1,2,3,4,5", "", "0,1,2,3,4,5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.act();
    level.Seconds(row.wait);
    EXPECT_EQ(Stored("BaseCompleted"), row.unlocked);
    EXPECT_EQ(Stored("TutorialState"), row.step);
    // The state in memory and the one in the store are checked separately, since a restart has
    // only the stored one to go by.
    EXPECT_EQ(level.tutorial->tutorialState, row.step);
    EXPECT_EQ(level.Shown(), row.shown);
    EXPECT_EQ(level.Arrows(), row.arrows);
    EXPECT_EQ(level.Zones(), row.zones);
  }
  EXPECT_TRUE(level.fence->activeSelf()) << "the bridge opens 3 s after the barrack stands";
  // The last row already waited 0.6 s after the barrack, so this brings the total to 3.1 s, just
  // past the bridge's delay.
  level.Seconds(2.5f);
  EXPECT_FALSE(level.fence->activeSelf());
}

// A restart in the middle of the tutorial: the slots of the save show, the miner's among them once
// the town hall stands, and the step's guidance comes back.
TEST(TutorialManager, ARestartBringsBackTheGuidanceOfItsStep) {
  // `step` and `unlocked` go into the save as they are, and `built` lists the kinds that load
  // finished. The zones follow the step and not only the buildings: with the same four slots
  // built, step 4 shows all four zones, step 5 the market's alone and step 6 the market's and the
  // blacksmith's.
  struct Case {
    int step, unlocked;
    std::vector<int> built;
    const char *shown, *arrows, *zones;
  };
  const Case cases[] = {
      {1, 0, {0}, "0,2", "2>Slot2:build", "0"},
      {2, 1, {0, 2}, "0,1,2", "1>Slot1:build", "0,2"},
      {4, 3, {0, 1, 2, 3}, "0,1,2,3", "2>Collect:bricks", "0,1,2,3"},
      {5, 3, {0, 1, 2, 3}, "0,1,2,3", "1>Slot1:visit", "1"},
      {6, 3, {0, 1, 2, 3}, "0,1,2,3", "3>Slot3:visit", "1,3"},
      {7, 4, {0, 1, 2, 3}, "0,1,2,3,4", "4>Slot4:build", "0,1,2,3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step));
    // A new Level for each case plays the restart. The one before is destroyed at the end of its
    // iteration, before the next takes the global store.
    Level level({{"TutorialState", c.step}, {"BaseCompleted", c.unlocked}, {"Rock", 5}}, c.built);
    level.Frames(1);
    EXPECT_EQ(level.Shown(), c.shown);
    EXPECT_EQ(level.Arrows(), c.arrows);
    EXPECT_EQ(level.Zones(), c.zones);
    EXPECT_EQ(Stored("TutorialState"), c.step);
    EXPECT_TRUE(level.fence->activeSelf()) << "no barrack was ever built";
  }
  // No slot is built here, so the stored AttackStart key alone opens the bridge.
  Level attacked({{"AttackStart", 1}});
  EXPECT_FALSE(attacked.fence->activeSelf()) << "once a barrack stood, every level starts with the bridge open";
}

TEST(TutorialManager, WithoutBricksTheArrowsHideAndTheRockMarkerPointsAtTheNearestRock) {
  Level level;
  // Seen from the character at the origin, Far is 20 m away and the other two are 6 m away each,
  // so the choice between those two depends on list order alone.
  GameObject* far = level.AddRock("Far", {20, 0, 0});
  GameObject* tieFirst = level.AddRock("TieFirst", {0, 0, 6});
  level.AddRock("TieSecond", {6, 0, 0});
  // With the constructor's frame this makes 55 frames, short of the 60 in a second; the 12 frames
  // of the next wait go past it.
  level.Seconds(0.9f);
  EXPECT_EQ(level.ArrowsDrawn(), "1") << "the loop waits a second before its first look";
  EXPECT_FALSE(Level::Drawn(level.rockMarker));

  level.Seconds(0.2f);
  EXPECT_EQ(level.ArrowsDrawn(), "0");
  ASSERT_TRUE(Level::Drawn(level.rockMarker));
  EXPECT_EQ(level.rockMarker->target.get(), tieFirst) << "of two rocks as near, the earlier in the list";

  // From x = 19 Far is 1 m away, TieSecond 13 m and TieFirst about 20 m, so the target has to
  // change. Four frames are enough for the loop to look again.
  level.character->transform()->SetPosition({19, 0, 0});
  level.Frames(4);
  EXPECT_EQ(level.rockMarker->target.get(), far) << "follows the player";

  level.store.SetInt("Rock", 1);
  level.Frames(4);
  EXPECT_EQ(level.ArrowsDrawn(), "1") << "one brick brings the arrows back";
  EXPECT_FALSE(level.rockMarker->gameObject()->activeSelf());

  level.store.SetInt("Rock", 0);
  // The state is set directly, without the events that lead to it, so that only the rule for
  // showing arrows changes while the brick count stays 0.
  level.tutorial->tutorialState = TutorialManager::kGotMarketGold;
  level.Frames(4);
  EXPECT_EQ(level.ArrowsDrawn(), "1") << "in the blacksmith step coins count, not bricks";
  EXPECT_FALSE(level.rockMarker->gameObject()->activeSelf());

  level.tutorial->tutorialState = 0;
  // Only the list is emptied; the rock objects still stand in the world. The marker goes by the
  // list.
  RockController::RockList.clear();
  level.Frames(4);
  EXPECT_EQ(level.ArrowsDrawn(), "0");
  EXPECT_FALSE(level.rockMarker->gameObject()->activeSelf()) << "no rock stands: nothing to point at";
  // This rock is about 35 m from the character and is still chosen, as the only one on the list.
  GameObject* regrown = level.AddRock("Regrown", {0, 0, 30});
  level.Frames(4);
  ASSERT_TRUE(Level::Drawn(level.rockMarker)) << "the loop went on";
  EXPECT_EQ(level.rockMarker->target.get(), regrown);
}

TEST(TutorialManager, TheBattleMarkersFollowTheWaveTheFallAndTheWayHome) {
  Level level;
  // The wave's start event by itself marks nothing. The marker waits for the message that follows,
  // and a message about something else, tried first, must leave it off.
  EventsController::RaiseWaveStartEvent();
  EXPECT_FALSE(level.enemyTarget->activeSelf());
  EXPECT_FALSE(Level::Drawn(level.enemyMarker));
  EventsController::RaiseSendMsgEvent("Enemy TownHall Destroyed!", 1);
  EXPECT_FALSE(level.enemyTarget->activeSelf()) << "only the wave's message marks the enemy base";

  EventsController::RaiseSendMsgEvent("Wave Started! Attack The Enemy!", 0);
  EXPECT_TRUE(level.enemyTarget->activeSelf());
  EXPECT_TRUE(Level::Drawn(level.enemyMarker));
  EXPECT_EQ(level.enemyMarker->target.get(), level.enemyTarget);

  EventsController::RaiseEnemyTownHallFallEvent();
  EXPECT_FALSE(Level::Drawn(level.enemyMarker));
  EXPECT_TRUE(Level::Drawn(level.chestMarker));
  EXPECT_EQ(level.chestMarker->target.get(), level.chestSpot);
  // The 414 frames here end just before the 420 that make 7 s, and the 12 after them go just past
  // it.
  level.Seconds(6.9f);
  EXPECT_FALSE(level.tutorial->returnHomeCollider->gameObject()->activeSelf());
  EXPECT_FALSE(Level::Drawn(level.home));
  level.Seconds(0.2f);
  EXPECT_TRUE(level.tutorial->returnHomeCollider->gameObject()->activeSelf())
      << "7 s after the fall the way home opens";
  EXPECT_TRUE(Level::Drawn(level.home));
  EXPECT_EQ(Level::Picture(level.home), "home");

  // The event is raised directly, without a walk through the trigger, so this covers only how the
  // battle markers answer it.
  EventsController::RaiseReachHomeEvent();
  EXPECT_FALSE(Level::Drawn(level.chestMarker));
  EXPECT_FALSE(Level::Drawn(level.enemyMarker));
}

// The home trigger ends a won battle for the character only; after the tutorial each homecoming
// unlocks one more slot, half a second later, up to the last kind.
TEST(TutorialManager, WalkingIntoTheOpenHomeTriggerEndsTheBattleAndUnlocksTheNextSlot) {
  struct Case {
    int unlocked, after;
    const char* shownAfter;  // the slots from the fifth on that show once the unlock is done
  };
  // The kinds run from 0 to 11, so a counter of 11 already shows them all. One more homecoming
  // still stores 12, and there the counter stops.
  const Case cases[] = {
      {4, 4, ""},                   // during the tutorial the steps unlock, not the battles
      {5, 6, "5,6"},                // the archers' barrack first
      {10, 11, "5,6,7,8,9,10,11"},  // the fighters' last
      {11, 12, "5,6,7,8,9,10,11"},  // stored, nothing more to show
      {12, 12, "5,6,7,8,9,10,11"},  // and no further
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("unlocked " + std::to_string(c.unlocked));
    Level level({{"BaseCompleted", c.unlocked}, {"LevelNo", 3}});
    int homecomings = 0;
    // The handler holds `homecomings` by reference while the event list is static, so it must be
    // unsubscribed before the iteration ends.
    EventsController::OnReachHomeEvent.Subscribe(&level, 1, [&] { ++homecomings; });

    // A soldier of the player's side walks through the open trigger: nothing happens.
    EventsController::RaiseEnemyTownHallFallEvent();
    level.Seconds(7.1f);
    GameObject* soldier = level.world.CreateObject("Soldier");
    // The soldier has the same layer, collider and position as the character will have, so the
    // trigger cannot tell the two apart by these alone.
    soldier->SetLayer(Layer::Player);
    soldier->AddComponent<SphereCollider>()->radius = 0.4f;
    soldier->transform()->SetPosition(level.homeTarget->transform()->position());
    level.Frames(3);
    EXPECT_EQ(homecomings, 0);
    EXPECT_TRUE(level.tutorial->returnHomeCollider->gameObject()->activeSelf());

    level.character->transform()->SetPosition(level.homeTarget->transform()->position());
    // A few frames let the physics notice the overlap and the trigger report it. The count must be
    // exactly 1, although the character stays inside.
    level.Frames(3);
    EXPECT_EQ(homecomings, 1);
    // The level number rises in each case, also during the tutorial, where the slot counter stays
    // at 4.
    EXPECT_EQ(Stored("LevelNo"), 4);
    EXPECT_FALSE(level.tutorial->returnHomeCollider->gameObject()->activeSelf());
    EXPECT_FALSE(Level::Drawn(level.home));
    EXPECT_EQ(Stored("BaseCompleted"), c.after);
    // Taken while the counter is already stored but the new slot is still waiting, to be compared
    // with the list 0.6 s later.
    const std::string before = level.Shown();
    level.Seconds(0.6f);
    const std::string shown = level.Shown();
    // Cuts off the first five slots: "0,1,2,3,4" has 9 characters and the comma makes 10, so
    // "0,1,2,3,4,5,6" leaves "5,6". With only those five shown the string ends at 9, and min keeps
    // the start within it, since substr throws when it begins past the end.
    EXPECT_EQ(shown.substr(std::min(shown.size(), std::string("0,1,2,3,4").size() + 1)), c.shownAfter) << shown;
    // Only a counter that moved to an existing kind brings a new slot, which holds for 5 to 6 and
    // 10 to 11. Going from 11 to 12 changes the store but not the list.
    if (c.after != c.unlocked && c.after < TutorialManager::kSlotCount) {
      EXPECT_NE(before, shown) << "the new slot waits half a second";
    }
    EventsController::OnReachHomeEvent.Unsubscribe(&level, 1);
  }
}

TEST(TutorialManager, TheNextLevelComesOnlyAfterTheTutorialAndReloadsTheScene) {
  struct Case {
    int unlocked, after, level;
  };
  // Calling GotoNextLevel directly differs from walking home: with 4 unlocked the level number
  // stays at 3, and with 11 the counter stays at 11 where a homecoming stores 12.
  const Case cases[] = {{4, 4, 3}, {5, 6, 4}, {10, 11, 4}, {11, 11, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("unlocked " + std::to_string(c.unlocked));
    Level level({{"BaseCompleted", c.unlocked}, {"LevelNo", 3}});
    level.tutorial->GotoNextLevel();
    EXPECT_EQ(Stored("BaseCompleted"), c.after);
    EXPECT_EQ(Stored("LevelNo"), c.level);
    // The scene index is read only after a frame has run, which gives the requested load its
    // chance to happen.
    level.Frames(1);
    EXPECT_EQ(level.world.activeSceneIndex() == 1, c.level != 3) << "the main scene loads again";
  }
}

// Slots ask for arrows by their kind, so a list out of kind order would point at the wrong slots.
TEST(TutorialManager, ASlotListOutOfKindOrderIsRefusedAtLoad) {
  // Level wires its slots in kind order, so this test loads a scene text instead. The store is
  // declared before the world and thus outlives it.
  MemoryKeyValueStore store;
  SetStore(&store);
  World world;
  World::SetCurrent(&world);
  SceneLoader loader{world, std::string(BF_SOURCE_DIR) + "/assets"};
  // The list's only entry, at index 0, is a Marketplace slot, while the market is kind 1 in the
  // order the tutorial expects. The slot has its four steps, like those MakeSlot builds, so the
  // order is the only thing to complain about.
  const SceneLoadResult result = loader.LoadSceneText(R"({"objects": [
      {"name": "Market", "children": [{"name": "A"}, {"name": "B"}, {"name": "C"}, {"name": "D"}],
       "components": [{"type": "BaseController", "fields": {"isEnemy": true, "baseType": "Marketplace",
         "steps": [{"ref": "/Market/A"}, {"ref": "/Market/B"}, {"ref": "/Market/C"}, {"ref": "/Market/D"}]}}]},
      {"name": "Tutorial", "components": [{"type": "TutorialManager", "fields": {"baseList": [{"ref": "/Market"}]}}]}]})",
                                                      "scenes/tutorial.json");
  // Asserted, not just expected, because the next line reads the first error. Exactly one also
  // shows that the market object itself loaded without complaint.
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_NE(result.errors[0].find("entry 0 is a Marketplace slot"), std::string::npos) << result.errors[0];
  SetStore(nullptr);
}
