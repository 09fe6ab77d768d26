/*
 * Runs an AutoMiner in a stepped world and checks its two linked processes: a brick count that
 * grows with time, and a trolley that loads at the far end, comes home and unloads into the store
 * slots. Both come to rest when the miner is full and go on once bricks are collected or a
 * level-up makes room. The fixture puts its own store and world in the global places and records
 * deposits and full events. Stored values have to be written before MakeMiner, since the miner
 * reads them as it starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/EventsController.h"
#include "core/Layer.h"
#include "core/PPController.h"
#include "core/Tag.h"
#include "economy/AutoMiner.h"
#include "platform/base/kv_store.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/world.h"
#include "player/PlayerController.h"

using namespace bf;

namespace {

constexpr float kFrame = 1 / 60.0f;
constexpr float kHome = 1;  // the trolley's local x at start
const Vector3 kSendPoint{-3, 0.5f, 0};

class AutoMinerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetStore(&store);
    World::SetCurrent(&world);
    EventsController::OnBulkDepositRockEvent.Subscribe(this, 1, [this](int n) { deposits.push_back(n); });
    EventsController::OnAutoMinerFullEvent.Subscribe(this, 2, [this] { ++fullEvents; });
  }
  // The events are static and their handlers capture this fixture, so they must be removed before
  // it is destroyed. The global store pointer is cleared for the same reason.
  void TearDown() override {
    EventsController::OnBulkDepositRockEvent.Unsubscribe(this, 1);
    EventsController::OnAutoMinerFullEvent.Unsubscribe(this, 2);
    SetStore(nullptr);
  }

  // A miner at the origin with a 2 m trigger, a trolley of four bricks three metres behind it, a
  // send point to its side and a store of six slots.
  AutoMiner* MakeMiner() {
    GameObject* root = world.CreateDetached("Miner");
    auto* box = root->AddComponent<BoxCollider>();
    box->size = {2, 2, 2};
    box->isTrigger = true;
    auto* m = root->AddComponent<AutoMiner>();
    GameObject* trolley = world.CreateDetached("Trolley", root);
    trolley->transform()->SetLocalPosition({kHome, 0, 3});
    GameObject* load = world.CreateDetached("Bricks", trolley);
    for (int i = 0; i < 4; ++i)
      world.CreateDetached("Brick" + std::to_string(i), load)->transform()->SetLocalPosition({0.3f * i, 0.6f, 0});
    GameObject* send = world.CreateDetached("SendPoint", root);
    send->transform()->SetLocalPosition(kSendPoint);
    GameObject* shelf = world.CreateDetached("Store", root);
    for (int i = 0; i < 6; ++i) world.CreateDetached("Slot" + std::to_string(i), shelf);
    m->trolley = trolley;
    m->trolleyBricksRoot = load;
    m->trolleyBrickSendPoint = send;
    m->storeBricksRoot = shelf;
    m->brickCountText = world.CreateDetached("Count", root)->AddComponent<Text>();
    // Spawned last, when all children and references are in place, so the miner never starts half
    // wired.
    world.Spawn(root);
    // The helpers below read this pointer; after a second MakeMiner they follow the new miner.
    miner = m;
    return m;
  }

  // The character, or one of the player's soldiers: same layer and tag, no controller.
  GameObject* MakeWalker(bool character, Vector3 at) {
    GameObject* p = world.CreateDetached(character ? "Player" : "Soldier");
    p->tag = Tag::Player;
    p->SetLayer(Layer::Player);
    p->transform()->SetPosition(at);
    p->AddComponent<SphereCollider>();
    if (character) p->AddComponent<PlayerController>();
    world.Spawn(p);
    return p;
  }
  void MoveTo(GameObject* walker, Vector3 p) {
    walker->transform()->SetPosition(p);
    Frames(3);  // the next physics step sees the contact
  }

  void Frames(int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) world.Step(dt);
  }
  // Runs until the world clock reaches t.
  void Until(float t) {
    while (world.time().time < t) Frames(1);
  }

  float TrolleyX() const { return miner->trolley->transform()->localPosition().x; }
  int Shown(const Ref<GameObject>& root) const {
    int n = 0;
    // Counts direct children by their own flag, so the result does not depend on whether a parent
    // is hidden.
    for (Transform* c : root->transform()->children()) n += c->gameObject()->activeSelf() ? 1 : 0;
    return n;
  }
  int StoreShown() const { return Shown(miner->storeBricksRoot); }
  int LoadShown() const { return Shown(miner->trolleyBricksRoot); }
  // Reads the store, not the live count. The two differ between saves, which several cases rely
  // on.
  int Saved() { return store.GetInt(AutoMiner::kBrickKey); }
  std::string Label() const { return miner->brickCountText->text; }

  MemoryKeyValueStore store;
  World world;
  AutoMiner* miner = nullptr;
  std::vector<int> deposits;
  int fullEvents = 0;
};

}  // namespace

TEST_F(AutoMinerTest, CapacityAndRateFollowTheLevelAtStartAndOnEveryLevelUp) {
  struct Case {
    int level, capacity, rate;
  };
  // Each level adds 10 to the capacity and 15 to the rate: level 3 gives 210 + 30 = 240 and 265 +
  // 45 = 310.
  const Case cases[] = {{0, 210, 265}, {1, 220, 280}, {3, 240, 310}, {19, 400, 550}};
  store.SetInt("AutoMineLevel", 3);
  MakeMiner();
  Frames(1);
  EXPECT_EQ(miner->autoMinerCapacity, 240) << "the stored level is read at start";
  EXPECT_EQ(miner->brickCreateRate, 310);
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    PPController::SetItem(PPKeys::AutoMineLevel, c.level);
    EventsController::RaiseMinerLevelUpEvent();
    EXPECT_EQ(miner->autoMinerCapacity, c.capacity);
    EXPECT_EQ(miner->brickCreateRate, c.rate);
    // Capacity and rate are checked straight after the event, but the label is only rewritten by
    // the next frame.
    Frames(1);
    EXPECT_EQ(Label(), std::to_string(miner->currentBrickCount) + "/" + std::to_string(c.capacity));
  }
}

// At 60 frames a second the 60 / 265 s interval is over on every 14th frame, so an empty miner
// fills in 49 s; a long frame still counts one brick only.
TEST_F(AutoMinerTest, ProductionCountsAtMostOneBrickAFrameAndDropsTheRemainder) {
  MakeMiner();
  // 60 / 265 s is 0.226 s, or 13.6 frames, so frame 13 is still too early and frame 14 brings the
  // brick.
  Frames(13);
  EXPECT_EQ(miner->currentBrickCount, 0);
  Frames(1);
  EXPECT_EQ(miner->currentBrickCount, 1);
  EXPECT_EQ(Label(), "1/210");
  Frames(14 * 10);
  EXPECT_EQ(miner->currentBrickCount, 11);

  // 154 frames have run so far, 14 * 11. This brings the total to 2939, one short of the 2940 that
  // make 210 bricks.
  Frames(14 * 210 - 14 * 11 - 1);
  EXPECT_EQ(miner->currentBrickCount, 209);
  EXPECT_EQ(fullEvents, 0);
  EXPECT_LT(Saved(), 209) << "saved last at a trip's end";
  Frames(1);
  EXPECT_EQ(miner->currentBrickCount, 210);
  EXPECT_NEAR(world.time().time, 49.0f, 0.01f);
  EXPECT_EQ(Saved(), 210) << "a full miner is saved at once";
  EXPECT_EQ(Label(), "210/210");
  // The frame that brings brick 210 still shows the numbers and raises nothing; each of the thirty
  // after it raises one full event.
  Frames(30);
  EXPECT_EQ(Label(), "FULL");
  EXPECT_EQ(fullEvents, 30) << "the full event comes on every frame while full";
  EXPECT_EQ(miner->currentBrickCount, 210) << "and the count stops";

  // Half-second frames: each is past the interval twice over, and still brings one brick.
  miner->gameObject()->SetActive(false);
  // The first miner saved 210, so the key is cleared or the new one would start full. The old one
  // is switched off so that it cannot save over it.
  store.SetInt(AutoMiner::kBrickKey, 0);
  MakeMiner();
  Frames(10, 0.5f);
  EXPECT_EQ(miner->currentBrickCount, 10);
}

TEST_F(AutoMinerTest, TheTrolleyLoadsAtTheFarEndSavesAtBothEndsAndUnloadsIntoTheStore) {
  MakeMiner();
  Frames(1);
  EXPECT_EQ(LoadShown(), 0) << "trolley and store start empty";
  EXPECT_EQ(StoreShown(), 0);
  Until(0.99f);
  EXPECT_FLOAT_EQ(TrolleyX(), kHome) << "a second's pause first";
  float farthest = 0;
  // The far end may fall between two checks, so the largest x seen on the way out is kept and
  // compared.
  while (world.time().time < 1.99f) {
    Frames(1);
    farthest = std::max(farthest, TrolleyX());
  }
  EXPECT_NEAR(farthest, AutoMiner::kTrolleyReach, 0.01f);
  EXPECT_EQ(LoadShown(), 0);
  EXPECT_EQ(Saved(), 0);
  Frames(2);
  EXPECT_LT(TrolleyX(), farthest) << "on its way back";
  EXPECT_EQ(LoadShown(), 4) << "loaded at the far end";
  // Two seconds are 120 frames, and 120 / 14 gives 8 whole bricks. At 2.99 s the live count is 12
  // while the save still says 8.
  EXPECT_EQ(Saved(), 8) << "and the count saved there";
  Until(2.99f);
  EXPECT_EQ(Saved(), 8);
  EXPECT_EQ(miner->currentBrickCount, 12);
  Frames(2);
  EXPECT_FLOAT_EQ(TrolleyX(), kHome);
  EXPECT_EQ(Saved(), 12) << "saved again on arrival";

  // The last brick on the trolley jumps first; with four the jumps start 0, 0.4, 0.8 and 1.2 s
  // after arrival and each lands 0.5 s later in the next store slot.
  const float arrival = 3.0f;  // within a frame
  // Child 3 is the last of the four bricks, the one expected to leave first.
  const Transform* last = miner->trolleyBricksRoot->transform()->GetChild(3);
  std::vector<float> landed;
  int shown = 0;
  while (world.time().time < arrival + 2.2f) {
    Frames(1);
    // Landings are noticed by the store growing, and each is timed against the arrival.
    if (StoreShown() > shown) {
      shown = StoreShown();
      landed.push_back(world.time().time - arrival);
      // At the first landing the flown brick is hidden but still lies at the send point; it is
      // only put back for a later load.
      if (shown == 1) {
        EXPECT_FALSE(last->gameObject()->activeSelf());
        EXPECT_EQ(LoadShown(), 3);
        EXPECT_LT((last->position() - miner->trolleyBrickSendPoint->transform()->position()).Magnitude(), 0.01f);
      }
    }
  }
  ASSERT_EQ(landed.size(), 4u);
  // Brick 2, for example, is due 0.8 + 0.5 = 1.3 s after arrival. Three frames of slack cover the
  // rounded arrival time and the frame grid.
  for (size_t k = 0; k < landed.size(); ++k) EXPECT_NEAR(landed[k], 0.4f * k + 0.5f, 3 * kFrame) << "brick " << k;
  EXPECT_EQ(LoadShown(), 0);
  // brickId is the next free store slot, so it goes from 4 to 6 once the second trip has filled
  // the last two.
  EXPECT_EQ(miner->brickId, 4);

  // The next trip brings four more, but the store has room for two.
  Until(6.6f);
  EXPECT_EQ(LoadShown(), 4);
  // Bricks were built 0.3 m apart, so child 3 belongs at 0.9. Without the reset it would ride
  // along from where it landed.
  EXPECT_FLOAT_EQ(miner->trolleyBricksRoot->transform()->GetChild(3)->localPosition().x, 0.9f) << "back in place";
  Until(9.5f);
  EXPECT_EQ(StoreShown(), 6);
  EXPECT_EQ(miner->brickId, 6);
  // Two of the four bricks find no slot, yet the trolley still ends empty and is free for its next
  // trip.
  EXPECT_EQ(LoadShown(), 0);
}

TEST_F(AutoMinerTest, AFullMinerWaitsAtHomeLoadedUntilTheCharacterCollectsEverything) {
  store.SetInt(AutoMiner::kBrickKey, 210);
  MakeMiner();
  // Placed far from the trigger, so the player's entry can be timed later.
  GameObject* player = MakeWalker(true, {20, 0.5f, 0});
  Frames(1);
  EXPECT_EQ(Label(), "FULL");
  EXPECT_EQ(StoreShown(), 6) << "the store shows what it can of the saved count";
  // 70 frames in all are 1.17 s, so the extra event one second after the start is included.
  Frames(69);
  EXPECT_EQ(fullEvents, 71) << "one per frame, and one more a second after start";

  // Eight seconds are far more than a round trip, so a trolley still at home here is waiting, not
  // passing through.
  Until(8);
  EXPECT_FLOAT_EQ(TrolleyX(), kHome) << "the trolley came home and stays there";
  EXPECT_EQ(LoadShown(), 4) << "loaded";
  EXPECT_FALSE(miner->seq.IsPlaying());

  player->transform()->SetPosition({0, 0.5f, 0});
  // Stops at the first deposit, so the time taken below is the collection itself. The limit of ten
  // frames keeps a missed contact from looping forever.
  for (int i = 0; i < 10 && deposits.empty(); ++i) Frames(1);
  const float collected = world.time().time;
  EXPECT_EQ(deposits, std::vector<int>{210}) << "everything in one deposit";
  EXPECT_EQ(Saved(), 0);
  EXPECT_EQ(StoreShown(), 0);
  EXPECT_TRUE(miner->seq.IsPlaying()) << "the trolley goes back to work";
  // The fourth brick jumps at 1.2 s and lands at 1.7 s, just before this check.
  Until(collected + 1.8f);
  EXPECT_EQ(StoreShown(), 4) << "after unloading what it waited with";
  EXPECT_EQ(LoadShown(), 0);
  Until(collected + 2.4f);
  EXPECT_FLOAT_EQ(TrolleyX(), kHome);
  Until(collected + 2.7f);
  EXPECT_GT(TrolleyX(), kHome + 0.1f) << "the next trip starts after the unload pause and the trip pause";
}

TEST_F(AutoMinerTest, OnlyTheCharacterCollectsAndNotInTheFirstMomentAfterStart) {
  GameObject* player = MakeWalker(true, {0, 0.5f, 0});
  GameObject* soldier = MakeWalker(false, {20, 0.5f, 0});
  store.SetInt(AutoMiner::kBrickKey, 30);
  MakeMiner();
  Until(0.2f);
  EXPECT_TRUE(deposits.empty()) << "standing there at start collects nothing";
  // The player has to leave first: only a fresh entry into the trigger can collect later.
  MoveTo(player, {20, 0.5f, 4});
  MoveTo(soldier, {0, 0.5f, 0});
  Until(0.5f);
  EXPECT_TRUE(deposits.empty()) << "a soldier passing by collects nothing";
  const int held = miner->currentBrickCount;
  // 30 stored plus two made in the first 0.5 s, with bricks due at frames 14 and 28.
  EXPECT_EQ(held, 32);
  // MoveTo runs three frames, which ends well before the third brick is due at frame 42, so the
  // deposit equals the count read above.
  MoveTo(player, {0.5f, 0.5f, 0});
  EXPECT_EQ(deposits, std::vector<int>{held});
  EXPECT_EQ(miner->currentBrickCount, 0);
  EXPECT_EQ(Saved(), 0);
}

// A full miner's trolley waits at home; a level-up makes room, and it goes back to work instead of
// standing idle while the count climbs to the new capacity.
TEST_F(AutoMinerTest, ALevelUpThatMakesRoomSendsTheWaitingTrolleyOut) {
  store.SetInt(AutoMiner::kBrickKey, 210);
  MakeMiner();
  // The trolley turns at 2 s and is home at 3 s, so by now it stands loaded with its sequence
  // over.
  Until(4);
  ASSERT_FALSE(miner->seq.IsPlaying());
  PPController::SetItem(PPKeys::AutoMineLevel, 1);
  EventsController::RaiseMinerLevelUpEvent();
  // Checked before any frame runs: the level-up handler itself restarts the trolley.
  EXPECT_TRUE(miner->seq.IsPlaying());
  Frames(1);
  EXPECT_EQ(Label(), "211/220") << "the brick due since the miner filled comes at once";
  // Unloading starts at 4 s and its last brick lands at about 5.7 s, so the load is empty by 6 s.
  Until(6);
  EXPECT_EQ(LoadShown(), 0) << "it unloaded what it waited with";
  EXPECT_FLOAT_EQ(TrolleyX(), kHome);
  Until(6.8f);
  EXPECT_GT(TrolleyX(), kHome + 0.1f) << "and set out on the next trip";
  EXPECT_GT(miner->currentBrickCount, 211);
}
