/*
 * Drives a PlayerRockDepositor on a stack of slots and checks that three views of the load fit
 * together: the component's index, the "Rock" integer in the store and the slots that are active.
 * Changes come in through the static EventsController calls or directly through Take and
 * SetDepositor. Each test calls Build first, since that sets the stack which Shown reads. The
 * index and the stored balance may run past the number of slots, while the visible part stops at
 * it.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/EventsController.h"
#include "economy/PlayerRockDepositor.h"
#include "platform/base/kv_store.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

class RockDepositorTest : public test::WorldFixture {
 protected:
  // A stack of slots on a player's back, loaded with the stored balance.
  PlayerRockDepositor* Build(int slots, int stored) {
    // Written before the player is spawned, because the depositor takes its starting index from
    // this balance.
    store.SetInt("Rock", stored);
    GameObject* player = world.CreateDetached("Player");
    stack = world.CreateDetached("Stack", player);
    for (int i = 0; i < slots; ++i) {
      GameObject* slot = world.CreateDetached("Slot" + std::to_string(i), stack);
      // Slots rise by 0.25 in child order, which is why Shown can read the children from first to
      // last as bottom to top.
      slot->transform()->SetLocalPosition({0, 0.25f * static_cast<float>(i), 0});
    }
    auto* d = stack->AddComponent<PlayerRockDepositor>();
    world.Spawn(player);
    Frames(1);
    return d;
  }
  // Which slots show, bottom first: "11100".
  std::string Shown() const {
    std::string s;
    for (Transform* t : stack->transform()->children()) s += t->gameObject()->activeSelf() ? '1' : '0';
    return s;
  }
  // Needs 0 <= shown <= slots: a negative difference cast to size_t would ask for a huge string.
  // The case tables therefore give the clamped number themselves, such as 12 for a stored 30.
  static std::string Pattern(int shown, int slots) {
    return std::string(static_cast<size_t>(shown), '1') + std::string(static_cast<size_t>(slots - shown), '0');
  }

  GameObject* stack = nullptr;
};

TEST_F(RockDepositorTest, SlotsAreNamedInOrderAndTheLoadShowsTheStoredBalance) {
  struct Case {
    int stored, shown;
  } cases[] = {{0, 0}, {1, 1}, {5, 5}, {12, 12}, {30, 12}, {-3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored);
    PlayerRockDepositor* d = Build(12, c.stored);
    EXPECT_EQ(d->index, c.stored);
    EXPECT_EQ(d->capacity(), 12);
    EXPECT_EQ(Shown(), Pattern(c.shown, 12));
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(stack->transform()->GetChild(i)->gameObject()->name, "Brick - " + std::to_string(i));
      EXPECT_EQ(d->brickList[static_cast<size_t>(i)].get(), stack->transform()->GetChild(i)->gameObject());
    }
    world.Destroy(stack->transform()->root()->gameObject());
    Frames(1);
  }
}

TEST_F(RockDepositorTest, HandingBricksOverHidesNothingUntilTheCountFallsBelowTheSlots) {
  PlayerRockDepositor* d = Build(12, 30);
  // 30 - 18 = 12 still fills every slot, so the next use is the first that can hide one.
  for (int i = 0; i < 18; ++i) EventsController::RaiseUseRockEvent();
  EXPECT_EQ(d->index, 12);
  EXPECT_EQ(store.GetInt("Rock"), 12);
  EXPECT_EQ(Shown(), Pattern(12, 12));
  EventsController::RaiseUseRockEvent();
  EXPECT_EQ(d->index, 11);
  EXPECT_EQ(Shown(), Pattern(11, 12)) << "12 to 11 hides slot 11";
  for (int i = 0; i < 11; ++i) d->Take();
  EXPECT_EQ(Shown(), Pattern(0, 12));
  EXPECT_EQ(store.GetInt("Rock"), 0);
}

TEST_F(RockDepositorTest, ATakeWithNothingHeldGoesNegativeAndTheNextDepositStartsFromZero) {
  PlayerRockDepositor* d = Build(12, 0);
  d->Take();
  EXPECT_EQ(d->index, -1);
  EXPECT_EQ(store.GetInt("Rock"), -1) << "the balance has no lower bound";
  EXPECT_EQ(Shown(), Pattern(0, 12));
  // The two counts part here: the store adds 1 to -1 and reaches 0, while the index restarts from
  // zero and reaches 1. The visible slots follow the index.
  EventsController::RaiseBulkDepositRockEvent(1);
  EXPECT_EQ(d->index, 1);
  EXPECT_EQ(store.GetInt("Rock"), 0);
  EXPECT_EQ(Shown(), Pattern(1, 12));
}

TEST_F(RockDepositorTest, DepositsRaiseTheBalanceAndGrowTheStackUpToItsSlots) {
  PlayerRockDepositor* d = Build(12, 0);
  EventsController::RaiseBulkDepositRockEvent(1);
  EXPECT_EQ(Shown(), Pattern(1, 12)) << "a first brick shows slot 0";
  EventsController::RaiseBulkDepositRockEvent(7);
  EXPECT_EQ(Shown(), Pattern(8, 12));
  EventsController::RaiseBulkDepositRockEvent(40);  // the miner's whole content
  EXPECT_EQ(d->index, 48);
  EXPECT_EQ(store.GetInt("Rock"), 48);
  EXPECT_EQ(Shown(), Pattern(12, 12));
}

TEST_F(RockDepositorTest, ABulkUseReReadsTheBalance) {
  struct Case {
    int before, after, shown;
  } cases[] = {{9, 0, 0}, {30, 0, 0}, {30, 20, 12}, {30, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after);
    PlayerRockDepositor* d = Build(12, c.before);
    // The event's amount must not be charged again. For 30 -> 20 the index has to end at 20, not
    // at 20 - 10 = 10.
    store.SetInt("Rock", c.after);  // the market or the upgrade charged the balance first
    EventsController::RaiseBulkUseRockEvent(c.before - c.after);
    EXPECT_EQ(d->index, c.after);
    EXPECT_EQ(Shown(), Pattern(c.shown, 12));
    // Removes the whole player, so that the old depositor is gone before the next case raises its
    // event.
    world.Destroy(stack->transform()->root()->gameObject());
    Frames(1);
  }
}

TEST_F(RockDepositorTest, BattleModeHidesTheStackWithoutTouchingTheCount) {
  PlayerRockDepositor* d = Build(12, 5);
  d->SetDepositor(false);
  EXPECT_EQ(Shown(), Pattern(0, 12));
  EXPECT_EQ(d->index, 5);
  EXPECT_EQ(store.GetInt("Rock"), 5);
  d->SetDepositor(true);
  EXPECT_EQ(Shown(), Pattern(5, 12));
}

TEST_F(RockDepositorTest, ADisabledStackHearsNoEvents) {
  PlayerRockDepositor* d = Build(4, 2);
  d->SetEnabled(false);
  EventsController::RaiseBulkDepositRockEvent(3);
  EventsController::RaiseUseRockEvent();
  EventsController::RaiseBulkUseRockEvent(1);
  EXPECT_EQ(store.GetInt("Rock"), 2);
  EXPECT_EQ(d->index, 2);
  d->SetEnabled(true);
  // Events missed while disabled are not made up: 2 + 1 = 3.
  EventsController::RaiseBulkDepositRockEvent(1);
  EXPECT_EQ(store.GetInt("Rock"), 3);
  EXPECT_EQ(Shown(), "1110");
}

}  // namespace
