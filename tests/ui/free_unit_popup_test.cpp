// The free-unit offer on a small popup UI beside five barracks on open ground: what the tiles
// promise, the drop of the ten soldiers (chutes, tanks' big chutes and speed, jets from further
// off), their lift at the next countdown or the enemy town hall's fall, the coin variant's payout
// and the decline.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/NPCController.h"
#include "battle/NavmeshMovement.h"
#include "battle/SoldierSpawnInfo.h"
#include "core/NPCLife.h"
#include "economy/WinChest.h"
#include "platform/base/random.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/render_data.h"
#include "popup_fixture.h"
#include "ui/FreeUnitPopupUI.h"
#include "ui/RewardCoinPopup.h"

using namespace bf;
using namespace bf::testing;

namespace {

// Build() creates barracks and tiles in this order, so an entry of popup->indices names a kind
// through this array. Barrack() casts the enum value straight to a position in the list, so the
// order here must also match the numeric values of NPCType.
constexpr NPCType kKinds[] = {NPCType::Swordsman, NPCType::Archer, NPCType::Horseman, NPCType::Tank, NPCType::Fighter};

class FreeUnitPopupTest : public PopupFixture {
 protected:
  void SetUp() override {
    PopupFixture::SetUp();
    // A fixed seed makes the random squad sizes, start heights and fall speeds repeat from run to
    // run, so a failure can be reproduced.
    GlobalRandom().InitState(7);
    GameObject* ground = world.CreateDetached("Ground");
    ground->AddComponent<NavMeshSurface>()->areas.push_back({{0, 0, 0}, {200, 0, 200}, 0, false, true});
    world.Spawn(ground);
    // The event is a static member that outlives the fixture, and the callback captures this.
    // TearDown() must therefore unsubscribe with the same pair, this and 100.
    EventsController::OnRewardUnitPopupCloseEvent.Subscribe(this, 100, [this] { ++closeEvents; });
  }
  void TearDown() override {
    // Removed before the base teardown, so a later raise can't call into a destroyed fixture.
    EventsController::OnRewardUnitPopupCloseEvent.Unsubscribe(this, 100);
    PopupFixture::TearDown();
  }

  // Builds the detached object a barrack copies its soldiers from. The agent's speed of 3 lies
  // below all the drop speeds tested (4 to 7), so a fall run at walking speed would fail the speed
  // check. Health of 40 lets one blow of 1000 kill.
  TemplateRef Soldier(NPCType kind) {
    const std::string name = std::string("Player") + EnumName(kind);
    GameObject* t = world.CreateDetached(name);
    t->AddComponent<NavMeshAgent>()->speed = 3;
    t->AddComponent<NPCLife>()->health = 40;
    t->AddComponent<NavmeshMovement>();
    t->AddComponent<NPCController>()->npcType = kind;
    return TemplateRef{name, t};
  }
  // The name matters: the lift test tells a tank's hook from a soldier's by the start of the
  // copy's name.
  TemplateRef HookTemplate(const std::string& name) {
    GameObject* t = world.CreateDetached(name);
    auto* hook = t->AddComponent<Hook>();
    hook->wires.push_back(world.CreateDetached("Wire", t)->AddComponent<LineRenderer>());
    return TemplateRef{name, t};
  }
  // Places count points 3 units apart along x, at ground height and z = -10. DropPoints("Foot", 8,
  // -20) gives x = -20, -17 and so on up to 1. The children's order is the order in which the drop
  // test expects them to be used.
  GameObject* DropPoints(const std::string& name, int count, float x) {
    GameObject* parent = world.CreateDetached(name);
    for (int i = 0; i < count; ++i)
      world.CreateDetached("Drop" + std::to_string(i), parent)->transform()->SetPosition({x + 3.0f * i, 0, -10});
    world.Spawn(parent);
    return parent;
  }

  // Wires up the whole popup by hand. An upgradeType of 0 gives the soldier offer and 1 the coin
  // variant. Begin() has to come last, once the fields the popup reads are filled in.
  void Build(int upgradeType = 0) {
    popup = AddPopup<FreeUnitPopupUI>("FreeUnitPopup");
    popup->upgradeType = upgradeType;
    for (NPCType kind : kKinds) {
      GameObject* go = world.CreateDetached(std::string("Barrack") + EnumName(kind));
      auto* s = go->AddComponent<SoldierSpawnInfo>();
      s->npcType = kind;
      s->soldierTemplate = Soldier(kind);
      world.Spawn(go);
      popup->soliderSpawnInfos.push_back(s);
      // The tile's children are made in the order icon, kind, count, because TileCounts() reads
      // the count from child 2.
      GameObject* tile = Child(popup->gameObject(), EnumName(kind));
      Child(tile, "Icon");
      Label(tile, "Kind")->text = EnumName(kind);
      Label(tile, "Count");
      popup->buttons.push_back(tile);
    }
    // The point counts cover the worst draw. With ten soldiers and at least one of each of the
    // five kinds, foot kinds together reach at most 10 - 2 = 8, and tanks or jets alone at most 10
    // - 4 = 6. The three rows don't overlap in x.
    popup->spawnPoint = DropPoints("Foot", 8, -20);
    popup->tankSpawnPoint = DropPoints("Tanks", 6, 10);
    popup->planeSpawnPoint = DropPoints("Jets", 6, 30);
    GameObject* chute = world.CreateDetached("Parachute");
    chute->AddComponent<Parachute>();
    popup->parachuteTemplate = TemplateRef{"parachute", chute};
    popup->soldierHook = HookTemplate("SoldierHook");
    popup->tankHook = HookTemplate("TankHook");
    popup->upgradeAd = ButtonOn(popup->gameObject(), "UpgradeAd")->gameObject();
    popup->noThanks = Label(popup->gameObject(), "NoThanks");
    popup->freeCoinButton = Child(popup->gameObject(), "FreeCoinButton");
    Begin();
  }

  // The countdown's ten-seconds call, and the offer up with both controls.
  void Offer() {
    EventsController::RaiseRewardUnitPopupEvent();
    // Waits through both delays plus one frame, so the decline label is up as well as the offer
    // itself.
    Step(FreeUnitPopupUI::kTakeScreenDelay + FreeUnitPopupUI::kNoThanksShowDelay + kFrame);
    // A fatal assertion in a helper returns only from the helper; the calling test carries on
    // after a failure here.
    ASSERT_TRUE(Open(popup));
  }
  // The watched video's reward.
  void Watch() { popup->VideoCompleted(popup->upgradeType, "free_unit_video", true); }

  // Reads the promised numbers from the tiles' labels in kKinds order. std::stoi throws on text
  // that doesn't start with a number, so call this only after an offer has been raised.
  std::vector<int> TileCounts() const {
    std::vector<int> counts;
    for (const Ref<GameObject>& tile : popup->buttons)
      counts.push_back(std::stoi(tile->transform()->GetChild(2)->gameObject()->GetComponent<Text>()->text));
    return counts;
  }
  // An enabled agent stands for being on the ground: the tests expect it to be off during the
  // fall, on after landing, and off again once the lift has begun.
  static bool Landed(const NPCController* c) { return c->GetComponent<NavMeshAgent>()->enabled(); }
  // Looks at direct children only and returns the first one carrying a Hook (hook true) or a
  // Parachute (hook false), or null when there is none.
  static const GameObject* ChildWith(const NPCController* c, bool hook) {
    for (const Transform* t : c->transform()->children()) {
      const GameObject* go = t->gameObject();
      if (hook ? go->GetComponent<Hook>() != nullptr : go->GetComponent<Parachute>() != nullptr) return go;
    }
    return nullptr;
  }
  SoldierSpawnInfo* Barrack(NPCType kind) const { return popup->soliderSpawnInfos[static_cast<int>(kind)].get(); }

  FreeUnitPopupUI* popup = nullptr;
  int closeEvents = 0;
};

TEST_F(FreeUnitPopupTest, EveryOfferPromisesTenSoldiersWithEachKindAtLeastOnce) {
  Build();
  // The split is random, so one draw would prove little; twenty rounds give an uneven or short
  // draw a chance to show.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // The tiles are read with no step in between, so the numbers must be set during the raise
    // itself.
    EventsController::RaiseRewardUnitPopupEvent();
    int total = 0;
    for (int n : TileCounts()) {
      EXPECT_GE(n, 1);
      total += n;
    }
    EXPECT_EQ(total, 10);
    ASSERT_EQ(popup->indices.size(), 10u);
    // The first five picks are fixed to one of each kind, which is what guarantees the minimum of
    // one; only the other five can vary. Picks of 0,1,2,3,4,0,0,3,2,1 would mean 3, 2, 2, 2 and 1
    // soldiers.
    EXPECT_EQ(std::vector<int>(popup->indices.begin(), popup->indices.begin() + 5), (std::vector<int>{0, 1, 2, 3, 4}));
    // Steps past the half-second wait, so the offer has taken the screen before the next round
    // raises it again.
    Step(0.6f);
  }
}

TEST_F(FreeUnitPopupTest, TheOfferTakesTheScreenHalfASecondLaterAndShowsItsControlsInTurn) {
  Build();
  EXPECT_FALSE(popup->freeCoinButton->activeSelf());
  EventsController::RaiseRewardUnitPopupEvent();
  // The popup claims LastPopup at the call, well before isOpened turns true. The checks below then
  // run at 0.45, 0.55, 0.85 and 2.55 s after the call.
  EXPECT_EQ(IPopup::LastPopup.get(), popup);
  EXPECT_FALSE(popup->upgradeAd->activeSelf());
  EXPECT_FALSE(popup->noThanks->gameObject()->activeSelf());
  Step(0.45f);
  EXPECT_FALSE(popup->isOpened);
  EXPECT_TRUE(joystick->enabled());
  Step(0.1f);
  EXPECT_TRUE(popup->isOpened);
  EXPECT_FALSE(joystick->enabled()) << "the stick is off while the offer is up";
  Step(0.3f);
  EXPECT_TRUE(popup->upgradeAd->activeSelf());
  EXPECT_FALSE(popup->noThanks->gameObject()->activeSelf());
  Step(1.7f);
  EXPECT_TRUE(popup->noThanks->gameObject()->activeSelf());
  EXPECT_FALSE(popup->freeCoinButton->activeSelf());
}

// Start height 10..15 up and 10..15 back (jets a further 8 and 8); speed 4..5, tanks 6..7, jets 4:
// the fall's length over the time to land gives the speed back.
TEST_F(FreeUnitPopupTest, TheVideoDropsTenSoldiersUnderChutesAndJetsFlyInFromFurtherOff) {
  Build();
  Offer();
  Watch();
  ASSERT_EQ(popup->soldiers.size(), 10u);
  // start, point and landedAt run parallel to popup->soldiers; -1 in landedAt means not yet
  // landed.
  std::vector<Vector3> start, point;
  std::vector<float> landedAt(10, -1);
  int foot = 0, tanks = 0, jets = 0;
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const NPCController* c = popup->soldiers[i].get();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->npcType, kKinds[popup->indices[i]]);
    EXPECT_EQ(c->state, NPCState::Attacking);
    EXPECT_EQ(c->posIndex, -1);
    EXPECT_FALSE(Landed(c));
    const GameObject* parent = c->npcType == NPCType::Tank      ? popup->tankSpawnPoint.get()
                               : c->npcType == NPCType::Fighter ? popup->planeSpawnPoint.get()
                                                                : popup->spawnPoint.get();
    // Binds to the counter of the soldier's own group, so the nth tank is expected at tank point n
    // whatever other kinds were dropped between.
    int& next = c->npcType == NPCType::Tank ? tanks : c->npcType == NPCType::Fighter ? jets : foot;
    point.push_back(parent->transform()->GetChild(next++)->position());
    start.push_back(c->transform()->position());
    // The start lies above the point and behind it on z, with no sideways shift. The extra 8 for
    // jets turns the range 10..15 into 18..23 on both axes.
    const Vector3 off = start.back() - point.back();
    const bool jet = c->npcType == NPCType::Fighter;
    EXPECT_EQ(off.x, 0);
    EXPECT_GE(off.y, jet ? 18 : 10);
    EXPECT_LE(off.y, jet ? 23 : 15);
    EXPECT_GE(off.z, jet ? -23 : -15);
    EXPECT_LE(off.z, jet ? -18 : -10);
    const GameObject* chute = ChildWith(c, false);
    if (jet) {
      EXPECT_EQ(chute, nullptr);
    } else {
      ASSERT_NE(chute, nullptr);
      const float size = c->npcType == NPCType::Tank ? 2.0f : 1.0f;
      EXPECT_EQ(chute->transform()->localScale(), Vector3(size, size, size));
    }
  }
  EXPECT_FALSE(popup->isOpened) << "a granted reward closes the offer";
  // Twelve seconds outlast the slowest case: a jet starting 23 up and 23 back has about 32.5 units
  // to cover at speed 4, or some 8.1 s.
  for (float t = kFrame; t < 12; t += kFrame) {
    world.Step(kFrame);
    for (size_t i = 0; i < 10; ++i)
      if (landedAt[i] < 0 && Landed(popup->soldiers[i].get())) landedAt[i] = t;
  }
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const NPCController* c = popup->soldiers[i].get();
    ASSERT_GT(landedAt[i], 0);
    EXPECT_LT((c->transform()->position() - point[i]).Magnitude(), 0.01f);
    // For example, a start 12 up and 12 back is 16.97 units away; landing after 3.77 s gives a
    // speed of 4.5. Landing is noticed only at a frame's end, hence the 3% slack on the bounds
    // below.
    const float speed = (point[i] - start[i]).Magnitude() / landedAt[i];
    const float low = c->npcType == NPCType::Tank ? 6 : 4;
    const float high = c->npcType == NPCType::Tank ? 7 : c->npcType == NPCType::Fighter ? 4 : 5;
    EXPECT_GE(speed, low * 0.97f);
    EXPECT_LE(speed, high * 1.03f);
    EXPECT_EQ(ChildWith(c, false), nullptr) << "the chute folds away on landing";
    const auto& list = c->spawnInfo->list;
    EXPECT_NE(std::find(list.begin(), list.end(), popup->soldiers[i]), list.end()) << "joined its squad";
  }
  // A sum of exactly ten also shows that no soldier joined twice and that no barrack added one of
  // its own during the wait.
  int inSquads = 0;
  for (NPCType kind : kKinds) inSquads += static_cast<int>(Barrack(kind)->list.size());
  EXPECT_EQ(inSquads, 10);
}

// Whichever comes first, the next countdown or the enemy town hall's fall, the survivors are hooked
// (jets not), stand still, go up from 2 s on and die at the far point; the barracks' own soldiers
// and a reinforcement already fallen are left alone.
TEST_F(FreeUnitPopupTest, TheNextCountdownOrTheFallLiftsTheSurvivorsAwayAndLeavesTheBarracksSoldiers) {
  Build();
  // Comes from the barrack and not from the drop, so it isn't in popup->soldiers and must come
  // through both lifts untouched.
  NPCController* own = Barrack(NPCType::Swordsman)->SpawnNPC(1, 1);
  ASSERT_NE(own, nullptr);
  // Both moments run in the same world, so the second pass also shows that a full offer and drop
  // work again after a lift.
  for (const char* moment : {"countdown", "fall"}) {
    SCOPED_TRACE(moment);
    Offer();
    Watch();
    Step(10);
    // A copy is needed because the popup empties its own list as soon as the event is raised.
    std::vector<Ref<NPCController>> dropped = popup->soldiers;
    ASSERT_EQ(dropped.size(), 10u);
    // Index 1 is an archer, since the first five picks are fixed; being no jet, it would get a
    // hook if it were still alive.
    NPCController* fallen = dropped[1].get();
    fallen->life.get()->TakeDamage(1000);
    const Vector3 ownAt = own->transform()->position();
    if (std::string(moment) == "countdown")
      EventsController::RaiseWaveStartEvent();
    else
      EventsController::RaiseEnemyTownHallFallEvent();
    EXPECT_TRUE(popup->soldiers.empty());
    EXPECT_EQ(ChildWith(fallen, true), nullptr);
    for (const Ref<NPCController>& r : dropped) {
      const NPCController* c = r.get();
      if (c == fallen) continue;
      EXPECT_FALSE(Landed(c));
      const GameObject* hook = ChildWith(c, true);
      if (c->npcType == NPCType::Fighter) {
        EXPECT_EQ(hook, nullptr);
      } else {
        ASSERT_NE(hook, nullptr);
        // rfind with position 0 is a prefix test, so a suffix on the copy's name does no harm.
        EXPECT_EQ(hook->name.rfind(c->npcType == NPCType::Tank ? "TankHook" : "SoldierHook", 0), 0u) << hook->name;
      }
    }
    // Just short of the 2 s at which the lift starts, so the soldiers must still be at ground
    // level.
    Step(1.9f);
    for (const Ref<NPCController>& r : dropped) EXPECT_LT(r.get()->transform()->position().y, 0.01f);
    Step(7.5f);
    for (const Ref<NPCController>& r : dropped) {
      const NPCController* c = r.get();
      if (!c) continue;  // the one fallen before is gone 10 s after its death
      EXPECT_TRUE(c->isDead);
      if (c != fallen) {
        // The far point where a lifted soldier ends up; the exact comparison means it is placed
        // there, not merely on its way.
        EXPECT_EQ(c->transform()->position(), Vector3(10000, 10000, 10000));
      }
    }
    EXPECT_FALSE(own->isDead);
    EXPECT_TRUE(Landed(own));
    EXPECT_EQ(own->transform()->position(), ownAt);
    EXPECT_EQ(ChildWith(own, true), nullptr);
  }
}

TEST_F(FreeUnitPopupTest, TheCoinVariantShowsFourHundredAtOnceAndPaysThemHalfASecondLater) {
  Build(1);
  Offer();
  Watch();
  // The shown amount and the stored balance are checked apart: the feedback appears at once while
  // Coins() stays 0 until the delay has passed.
  EXPECT_EQ(Count("coins 400"), 1);
  EXPECT_EQ(Coins(), 0);
  EXPECT_TRUE(popup->soldiers.empty());
  Step(0.45f);
  EXPECT_EQ(Coins(), 0);
  Step(0.1f);
  EXPECT_EQ(Coins(), 400);
  EXPECT_TRUE(Closed(popup));
  EXPECT_EQ(closeEvents, 1) << "the player's health is unlocked";
  EXPECT_EQ(IPopup::LastPopup.get(), nullptr);
}

TEST_F(FreeUnitPopupTest, DecliningClosesTheOfferAndTouchesNothing) {
  Build();
  Offer();
  const std::vector<int> promised = TileCounts();
  popup->OnNoThanksPressed();
  Step(IPopup::kTweenTime + kFrame);
  EXPECT_TRUE(Closed(popup));
  EXPECT_EQ(TileCounts(), promised);
  EXPECT_TRUE(popup->soldiers.empty());
  EXPECT_EQ(Coins(), 0);
  EXPECT_EQ(Count("coins 400"), 0);
  EXPECT_EQ(closeEvents, 1);
  EXPECT_EQ(IPopup::LastPopup.get(), nullptr);
  EXPECT_TRUE(joystick->enabled());
}

// The level-end reward closes the offer as it takes the screen; the offer's late close must not
// hand the screen back from under the reward.
TEST_F(FreeUnitPopupTest, TheLevelEndRewardKeepsTheScreenWhenItClosesTheOffer) {
  // Added ahead of Build(), whose last step is Begin(), so both popups exist by then.
  auto* reward = AddPopup<RewardCoinPopup>("RewardCoinPopup");
  Build();
  Offer();
  EventsController::RaiseRewardCoinPopupEvent();
  // Waits out the closing tween, because a late hand-back of LastPopup would come only when the
  // offer has finished closing.
  Step(IPopup::kTweenTime + kFrame);
  EXPECT_TRUE(Closed(popup));
  EXPECT_EQ(IPopup::LastPopup.get(), reward);
  // The flag is static and outlives this test's world, so it is put back for the tests that
  // follow.
  RewardCoinPopup::HasShownReward = false;
}

}  // namespace
