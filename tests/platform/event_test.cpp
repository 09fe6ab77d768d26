/*
 * Checks an event's list of handlers: the order they run in, which one an unsubscribe removes,
 * what a raise does when handlers change the list under it, and when memory is allocated. Handlers
 * append a text to one global log, and each test compares that log with the expected sequence, so
 * order and repetition both count. The fixture empties the log before each test and supplies a
 * fresh event with two listeners.
 */
#include "platform/base/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_counter.h"

namespace bf {
namespace {

// Global so that the free function can write to it as well as the listeners. Entries read as
// listener, operation, value: "x.A1" is x's OnA called with 1.
std::vector<std::string> gCalls;

struct Listener {
  std::string name;
  void OnA(int v) { gCalls.push_back(name + ".A" + std::to_string(v)); }
  void OnB(int v) { gCalls.push_back(name + ".B" + std::to_string(v)); }
  void OnConst(int v) const { gCalls.push_back(name + ".C" + std::to_string(v)); }
};

void FreeHandler(int v) { gCalls.push_back("free" + std::to_string(v)); }

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override { gCalls.clear(); }
  Event<int> ev;
  Listener x{"x"}, y{"y"};
};

using Calls = std::vector<std::string>;

TEST_F(EventTest, RaisesInSubscriptionOrderWithDuplicates) {
  ev.Raise(0);  // nothing subscribed: nothing happens
  ev.Subscribe(&x, &Listener::OnA);
  ev.Subscribe(&y, &Listener::OnA);
  ev.Subscribe(&x, &Listener::OnA);
  ev.Subscribe(&FreeHandler);
  ev.Subscribe(&y, &Listener::OnConst);
  ev.Raise(1);
  EXPECT_EQ(gCalls, (Calls{"x.A1", "y.A1", "x.A1", "free1", "y.C1"}));
  EXPECT_EQ(ev.Count(), 5);
  ev.Clear();
  ev.Raise(2);
  EXPECT_EQ(ev.Count(), 0);
  // Still the five entries of the first raise, so the raise after Clear added nothing.
  EXPECT_EQ(gCalls.size(), 5u);
}

TEST_F(EventTest, UnsubscribeRemovesTheLastEqualHandlerOnly) {
  ev.Subscribe(&x, &Listener::OnA);
  ev.Subscribe(&x, &Listener::OnB);  // same target, other operation
  ev.Subscribe(&y, &Listener::OnA);  // other target, same operation
  ev.Subscribe(&x, &Listener::OnA);
  ev.Subscribe(&FreeHandler);

  // The list is x.A, x.B, y.A, x.A, free. The fourth entry goes and the first stays, which keeps
  // x.A at the front of the log.
  ev.Unsubscribe(&x, &Listener::OnA);
  ev.Unsubscribe(&y, &Listener::OnB);          // never subscribed: no effect
  ev.Unsubscribe(&y, &Listener::OnConst);      // ditto
  ev.Unsubscribe(nullptr, std::uintptr_t{0});  // an explicit key that matches nothing
  ev.Raise(1);
  EXPECT_EQ(gCalls, (Calls{"x.A1", "x.B1", "y.A1", "free1"}));

  gCalls.clear();
  ev.Unsubscribe(&x, &Listener::OnB);
  ev.Unsubscribe(&FreeHandler);
  ev.Raise(2);
  EXPECT_EQ(gCalls, (Calls{"x.A2", "y.A2"}));
}

TEST_F(EventTest, ExplicitKeysIdentifyCallables) {
  // Only the address of owner matters. Lambdas cannot be compared, so the pair of address and
  // number stands for the handler, and one pair may be used twice.
  const int owner = 0;
  ev.Subscribe(&owner, 1, [](int v) { gCalls.push_back("one" + std::to_string(v)); });
  ev.Subscribe(&owner, 2, [](int v) { gCalls.push_back("two" + std::to_string(v)); });
  ev.Subscribe(&owner, 1, [](int v) { gCalls.push_back("one'" + std::to_string(v)); });
  ev.Unsubscribe(&owner, 1);
  ev.Raise(3);
  EXPECT_EQ(gCalls, (Calls{"one3", "two3"}));
}

TEST_F(EventTest, RaiseUsesTheListAsItWasWhenTheRaiseBegan) {
  // x.A removes y.A and adds x.B; y.A still runs in this raise, x.B only in the next.
  Event<int>* e = &ev;
  int key = 0;
  ev.Subscribe(&key, 1, [e, this](int v) {
    gCalls.push_back("first" + std::to_string(v));
    e->Unsubscribe(&y, &Listener::OnA);
    e->Subscribe(&x, &Listener::OnB);
  });
  ev.Subscribe(&y, &Listener::OnA);
  ev.Raise(1);
  EXPECT_EQ(gCalls, (Calls{"first1", "y.A1"}));

  gCalls.clear();
  // Without this the first handler would run again, log "first2" and subscribe a second x.B.
  ev.Unsubscribe(&key, 1);
  ev.Raise(2);
  EXPECT_EQ(gCalls, (Calls{"x.B2"}));
}

TEST_F(EventTest, HandlerThatClearsTheEventDuringARaise) {
  Event<int>* e = &ev;
  int key = 0;
  // x.A still runs after the list was emptied, because the raise goes on with the handlers it
  // began with. Count already reads 0 afterwards.
  ev.Subscribe(&key, 1, [e](int) { e->Clear(); });
  ev.Subscribe(&x, &Listener::OnA);
  ev.Raise(1);
  EXPECT_EQ(gCalls, (Calls{"x.A1"}));
  EXPECT_EQ(ev.Count(), 0);
}

TEST_F(EventTest, ReentrantRaiseTakesItsOwnSnapshot) {
  Event<int>* e = &ev;
  int key = 0;
  ev.Subscribe(&x, &Listener::OnA);
  ev.Subscribe(&key, 1, [e, this](int v) {
    gCalls.push_back("inner" + std::to_string(v));
    // Limits the nesting to one level; the inner raise passes 2 and so does not raise again. It
    // runs all four handlers present by then, y.A included, before the outer raise goes on to
    // x.B1.
    if (v == 1) {
      e->Subscribe(&y, &Listener::OnA);  // seen by the nested raise, not by the outer one
      e->Raise(2);
    }
  });
  ev.Subscribe(&x, &Listener::OnB);
  ev.Raise(1);
  EXPECT_EQ(gCalls, (Calls{"x.A1", "inner1", "x.A2", "inner2", "x.B2", "y.A2", "x.B1"}));
}

TEST_F(EventTest, ReferencePayloadsArePassedThrough) {
  Event<const std::string&, int> msg;
  std::string seen;
  int type = 0;
  msg.Subscribe(&seen, 0, [&](const std::string& s, int t) {
    seen = s;
    type = t;
  });
  // The literal becomes a temporary string that lives until Raise returns, so the handler copies
  // it into seen instead of keeping the reference.
  msg.Raise("Wave Started!", -1);
  EXPECT_EQ(seen, "Wave Started!");
  EXPECT_EQ(type, -1);
}

TEST_F(EventTest, RaiseDoesNotAllocate) {
  struct Counter {
    int n = 0;
    void Add(int v) { n += v; }
  } counters[4];
  for (auto& c : counters) ev.Subscribe(&c, &Counter::Add);
  // Opened after the subscriptions, because growing the list may allocate; only the raises are
  // measured.
  test::AllocationScope allocations;
  for (int i = 0; i < 100; ++i) ev.Raise(1);
  EXPECT_EQ(allocations.count(), 0);
  for (auto& c : counters) EXPECT_EQ(c.n, 100);
}

TEST_F(EventTest, SubscribingAndUnsubscribingReuseTheList) {
  // Soldiers come and go all battle long: once the list has held them, their comings and goings
  // allocate nothing, and a raise still sees exactly the handlers present.
  struct Counter {
    int n = 0;
    void Add(int v) { n += v; }
  } counters[64];
  for (auto& c : counters) ev.Subscribe(&c, &Counter::Add);
  // The first fill and emptying are the warm-up: the list has held 64 handlers once, so the rounds
  // below need no more room.
  for (auto& c : counters) ev.Unsubscribe(&c, &Counter::Add);
  test::AllocationScope allocations;
  for (int round = 0; round < 10; ++round) {
    for (auto& c : counters) ev.Subscribe(&c, &Counter::Add);
    // Even counters leave before the raise and odd ones after it. Over ten rounds counters[0]
    // therefore stays at 0 and counters[1] reaches 10, and each round ends with an empty list.
    for (int i = 0; i < 64; i += 2) ev.Unsubscribe(&counters[i], &Counter::Add);
    ev.Raise(1);
    for (int i = 1; i < 64; i += 2) ev.Unsubscribe(&counters[i], &Counter::Add);
  }
  EXPECT_EQ(allocations.count(), 0);
  EXPECT_EQ(ev.Count(), 0);
  EXPECT_EQ(counters[0].n, 0);
  EXPECT_EQ(counters[1].n, 10);
}

TEST_F(EventTest, AHandlerRemovedDuringARaiseIsDroppedWhenTheRaiseEnds) {
  // y.A unsubscribes itself and x.A; both still run in this raise (it began with them) and the
  // handler added meanwhile waits for the next one.
  Event<int>* e = &ev;
  int key = 0;
  ev.Subscribe(&key, 1, [e, this, &key](int v) {
    gCalls.push_back("self" + std::to_string(v));
    e->Unsubscribe(&key, 1);
    e->Unsubscribe(&x, &Listener::OnA);
    e->Subscribe(&y, &Listener::OnB);
    // Count follows the changes at once, even inside a raise: two handlers gone and one added
    // leaves 1, although x.A has still to run.
    EXPECT_EQ(e->Count(), 1) << "present now: y.B only";
  });
  ev.Subscribe(&x, &Listener::OnA);
  ev.Raise(1);
  ev.Raise(2);
  EXPECT_EQ(gCalls, (Calls{"self1", "x.A1", "y.B2"}));
  EXPECT_EQ(ev.Count(), 1);
}

}  // namespace
}  // namespace bf
