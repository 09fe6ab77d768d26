/*
 * Checks how EventsController delivers events to its subscribers and how console commands raise
 * the same events by name. Listener components subscribe while enabled and log what they hear in a
 * shared vector, which shows both who was called and in what order. The console test subscribes
 * lambdas instead and compares the parsed arguments, or the error text for malformed commands.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/EventsController.h"
#include "platform/console/console.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

std::vector<int> g_calls;

struct Listener : Component {
  int id = 0;
  Listener* disableOnHear = nullptr;
  void OnEnable() override { EventsController::OnBulkDepositRockEvent.Subscribe(this, &Listener::Hear); }
  void OnDisable() override { EventsController::OnBulkDepositRockEvent.Unsubscribe(this, &Listener::Hear); }
  void Hear(int amount) {
    // Packs listener and amount into one number: listener 2 hearing 5 logs 205. This stays
    // unambiguous while amounts are below 100.
    g_calls.push_back(id * 100 + amount);
    if (disableOnHear) disableOnHear->SetEnabled(false);
  }
};

using EventHub = test::WorldFixture;

}  // namespace

TEST_F(EventHub, ADisabledListenerStillHearsTheRaiseInProgressButNotTheNext) {
  // The log is a global and outlives a single test, so it is emptied first.
  g_calls.clear();
  GameObject* go = world.CreateObject("Listeners");
  auto* a = go->AddComponent<Listener>();
  auto* b = go->AddComponent<Listener>();
  a->id = 1;
  b->id = 2;
  a->disableOnHear = b;  // a runs first and disables b
  EventsController::RaiseBulkDepositRockEvent(5);
  EXPECT_EQ(g_calls, (std::vector<int>{105, 205}));
  a->disableOnHear = nullptr;
  EventsController::RaiseBulkDepositRockEvent(1);
  EXPECT_EQ(g_calls, (std::vector<int>{105, 205, 101}));
  b->SetEnabled(true);
  EXPECT_EQ(g_calls.size(), 3u) << "nothing is queued for a listener that was away";
  // Deactivating the object disables both listeners at once, and their OnDisable unsubscribes
  // them.
  go->SetActive(false);
  EventsController::RaiseBulkDepositRockEvent(2);
  EXPECT_EQ(g_calls.size(), 3u);
}

TEST_F(EventHub, ConsoleRaisesByListenerNameAndRejectsBadCalls) {
  Console console;
  EventsController::RegisterCommands(console, world);
  int got = 0;
  BaseType shown{};
  std::string msg;
  int msgType = 0;
  EventsController::OnBulkDepositRockEvent.Subscribe(&got, 1, [&](int n) { got = n; });
  EventsController::OnUpgradeShowEvent.Subscribe(&got, 2, [&](BaseType t) { shown = t; });
  EventsController::OnSendMsgEvent.Subscribe(&got, 3, [&](std::string m, int t) { msg = m, msgType = t; });

  EXPECT_TRUE(console.Execute("raise OnBulkDepositRockEvent 5").ok);
  EXPECT_EQ(got, 5);
  EXPECT_TRUE(console.Execute("raise OnUpgradeShowEvent Marketplace").ok);
  EXPECT_EQ(shown, BaseType::Marketplace);
  EXPECT_TRUE(console.Execute("raise OnSendMsgEvent \"Wave Started! Attack The Enemy!\" 0").ok);
  EXPECT_EQ(msg, "Wave Started! Attack The Enemy!");
  EXPECT_TRUE(console.Execute("raise OnReachHomeEvent").ok);

  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"raise OnNoSuchEvent", "no event named 'OnNoSuchEvent'"},
      {"raise OnBulkDepositRockEvent", "expected 1 argument, got 0"},
      {"raise OnBulkDepositRockEvent five", "'five' is not an integer"},
      {"raise OnReachHomeEvent 1", "expected 0 arguments, got 1"},
      {"raise OnUpgradeShowEvent Castle", "'Castle' is not one of"},
      {"raise OnPlayerDamageDealEvent 3 1,2", "'1,2' is not a position X,Y,Z"},
  };
  for (const Case& c : cases) {
    ConsoleResult r = console.Execute(c.line);
    EXPECT_FALSE(r.ok) << c.line;
    // Looks for a fragment, so the full message may say more, such as listing the accepted names.
    EXPECT_NE(r.text.find(c.error), std::string::npos) << c.line << " -> " << r.text;
  }
  // The lambdas hold references to this test's locals, so they must be unsubscribed before those
  // go out of scope. The owner pointer and number identify each subscription.
  EventsController::OnBulkDepositRockEvent.Unsubscribe(&got, 1);
  EventsController::OnUpgradeShowEvent.Unsubscribe(&got, 2);
  EventsController::OnSendMsgEvent.Unsubscribe(&got, 3);
}
