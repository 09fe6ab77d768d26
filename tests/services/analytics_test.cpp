// What the analytics service reports, with its parameters in order: the level start and the won
// level from the hub, the operations other parts call, and the social network's two events.
#include "core/PPController.h"
#include "services_fixture.h"

namespace bf::testing {
namespace {

using Params = AnalyticsParams;

// Adds nothing to the fixture; it gives these tests their own suite name and a base for the
// parameterised ones.
class AnalyticsTest : public ServicesFixture {};

TEST_F(AnalyticsTest, ALevelStartsOnceAtItsFirstCountdownWhileEveryWaveCounts) {
  Start();
  PPController::SetItem(PPKeys::LevelNo, 3);
  Step(1);
  // Drops the events of the start-up, so that index 0 below is the level start.
  sink.events.clear();

  EventsController::RaiseWaveStartEvent();
  Step(2);
  EventsController::RaiseWaveStartEvent();
  // Two countdowns give a single level start, while the stored wave count below reaches 2.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"level_start"}));
  EXPECT_EQ(sink.events[0].params, (Params{{"level_number", 3}, {"level_name", "等级 : 3"}, {"level_count", 1}}));
  EXPECT_EQ(PPController::GetItem(PPKeys::WaveCount), 2);
  EXPECT_EQ(store.GetInt("played_at_least_one_game"), 1);
  // The flush counter is not reset when the events are cleared, so it still holds the 2 flushes of
  // the start-up events.
  EXPECT_EQ(sink.flushes, static_cast<int>(sink.events.size()) + 2) << "every event is sent at once";

  // A restart reloads the scene: the same level starts again and counts as another start.
  world.LoadSceneNow(1);
  // Lets the reloaded scene start before the next countdown is raised.
  Step(1);
  EventsController::RaiseWaveStartEvent();
  ASSERT_EQ(Events("level_start").size(), 2u);
  EXPECT_EQ(Events("level_start")[1].params,
            (Params{{"level_number", 3}, {"level_name", "等级 : 3"}, {"level_count", 2}}));
  // The wave count is stored, so it carries on over the reload from 2 to 3.
  EXPECT_EQ(PPController::GetItem(PPKeys::WaveCount), 3);
}

// With and without a revive during the level.
class WonLevelTest : public AnalyticsTest, public ::testing::WithParamInterface<bool> {};

// The report is delayed while the stored level moves on at once, so the event must carry the level
// that was raised, 3, and not the stored one, 4.
TEST_P(WonLevelTest, IsReportedHalfASecondAfterHomeWithTheRaisedLevel) {
  const bool revived = GetParam();
  Start();
  PPController::SetItem(PPKeys::LevelNo, 3);
  Step(2);
  EventsController::RaiseWaveStartEvent();
  // The event gives the time in whole seconds, so 12.25 s is reported as 12.
  Step(12.25f);
  if (revived) EventsController::RaisePlayerReviveEvent();
  EventsController::RaiseReachHomeEvent();  // the level progression raises the stored level to 4
  EXPECT_EQ(PPController::GetItem(PPKeys::LevelNo), 4);
  // This step and the next stop at 0.45 s and 0.55 s, on either side of the half second.
  Step(0.45f);
  EXPECT_TRUE(Events("level_finish").empty()) << "not before half a second";
  Step(0.1f);
  ASSERT_EQ(Events("level_finish").size(), 1u);
  EXPECT_EQ(Events("level_finish")[0].params, (Params{{"level_number", 3},
                                                      {"level_name", "等级 : 3"},
                                                      {"level_count", 1},
                                                      {"result", "win"},
                                                      {"time", 12},
                                                      {"continue", revived ? 1 : 0}}));
  // The flag is cleared with the report; otherwise the next level would be reported as continued
  // too.
  EXPECT_FALSE(analytics->playerRevived);

  // The next countdown is the next level's start.
  EventsController::RaiseWaveStartEvent();
  ASSERT_EQ(Events("level_start").size(), 2u);
  EXPECT_EQ(Events("level_start")[1].params,
            (Params{{"level_number", 4}, {"level_name", "等级 : 4"}, {"level_count", 2}}));
}

// Runs the test with false and with true.
INSTANTIATE_TEST_SUITE_P(Revived, WonLevelTest, ::testing::Bool());

// Until the first countdown the level fields hold "new_player" and zeros, even though level 2 is
// already stored. Afterwards they describe the stored level.
TEST_F(AnalyticsTest, AVideoWatchDescribesTheNewPlayerUntilALevelHasStarted) {
  Start();
  PPController::SetItem(PPKeys::LevelNo, 2);
  Step(1);
  analytics->VideoAdsWatched("rewarded", "coin_video", "watched");
  // Changed between the two reports: the first says connected and the second does not, so the
  // connection is read at the time of each call.
  device.SetReachability(NetworkReachability::NotReachable);
  EventsController::RaiseWaveStartEvent();
  analytics->VideoAdsWatched("rewarded", "revival", "cancel");
  const std::vector<AnalyticsEvent> watched = Events("video_ads_watch");
  ASSERT_EQ(watched.size(), 2u);
  EXPECT_EQ(watched[0].params, (Params{{"ad_type", "rewarded"},
                                       {"placement", "coin_video"},
                                       {"result", "watched"},
                                       {"connection", true},
                                       {"level_number", 0},
                                       {"level_name", "new_player"},
                                       {"level_count", 0},
                                       {"level_diff", "new_player"},
                                       {"level_random", false},
                                       {"level_type", "new_player"}}));
  // The name here has the form "level_2", unlike the one in the level start event, and level_count
  // is 1 because one start has been counted.
  EXPECT_EQ(watched[1].params, (Params{{"ad_type", "rewarded"},
                                       {"placement", "revival"},
                                       {"result", "cancel"},
                                       {"connection", false},
                                       {"level_number", 2},
                                       {"level_name", "level_2"},
                                       {"level_count", 1},
                                       {"level_diff", "normal"},
                                       {"level_random", false},
                                       {"level_type", "normal"}}));
}

TEST_F(AnalyticsTest, EachOperationSendsItsEventAndEchoesIt) {
  Start();
  Step(1);
  // A value no start in this test could produce, so the 7 in the lost level's event must come from
  // the store.
  store.SetInt("level_count", 7);
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string event;
    Params params;
  };
  // Each entry pairs a call with the one event it must send. The tutorial entries cover both ends
  // of the step table: 1 and 9 have names, while 0 and 12 lie outside it and still send the event,
  // with an empty step.
  const std::vector<Case> cases = {
      {"lost level",
       [&] { analytics->LevelFinish(false, 5, Analytics::LevelName(5), 41, false); },
       "level_finish",
       {{"level_number", 5},
        {"level_name", "等级 : 5"},
        {"level_count", 7},
        {"result", "lose"},
        {"time", 41},
        {"continue", 0}}},
      {"available",
       [&] { analytics->VideoAdsAvailable("rewarded", "free_unit_video", "success"); },
       "video_ads_available",
       {{"ad_type", "rewarded"}, {"placement", "free_unit_video"}, {"result", "success"}, {"connection", true}}},
      {"started",
       [&] { analytics->VideoAdsStarted("interstitial", "gameover", "fail"); },
       "video_ads_started",
       {{"ad_type", "interstitial"}, {"placement", "gameover"}, {"result", "fail"}, {"connection", true}}},
      {"rate",
       [&] { analytics->RateUs("daily_rate", 1); },
       "rate_us",
       {{"show_reason", "daily_rate"}, {"rate_result", 1}}},
      {"technical", [&] { analytics->Technical("boot"); }, "technical", {{"step_name", "boot"}}},
      {"tutorial 1", [&] { analytics->Tutorial(1); }, "tutorial", {{"step", "build_townhall"}}},
      {"tutorial 9", [&] { analytics->Tutorial(9); }, "tutorial", {{"step", "build_first_barrack"}}},
      {"tutorial 0", [&] { analytics->Tutorial(0); }, "tutorial", {{"step", ""}}},
      {"tutorial past the table", [&] { analytics->Tutorial(12); }, "tutorial", {{"step", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for every case, so a size of 1 below proves that the call sent one event and logged
    // one line.
    sink.events.clear();
    log.clear();
    c.call();
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].name, c.event);
    EXPECT_EQ(sink.events[0].params, c.params);
    ASSERT_EQ(log.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(log[0].rfind("Analytics: " + c.event, 0), 0u) << log[0];
  }
  // The lost level put the count in its event without raising it.
  EXPECT_EQ(store.GetInt("level_count"), 7) << "only a level start counts";
}

// The social SDK starts, or fails to.
class SocialLogTest : public AnalyticsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SocialLogTest, HearsGameStartOnceReadyAndDropsWhatCameBefore) {
  const bool fails = GetParam();
  // Set before Start, because the SDK gives its answer soon after the service comes up.
  social.SetInitializationFails(fails);
  Start();
  analytics->ReportToSocialLog("banner_shown");  // before the SDK has answered
  Step(0.1f);
  std::vector<std::string> logged;
  for (const AnalyticsEvent& e : social.Events()) logged.push_back(e.name);
  // On success the list holds "game_start" alone, so the early "banner_shown" was dropped and not
  // kept for later. On failure nothing is logged at all.
  EXPECT_EQ(logged, fails ? std::vector<std::string>{} : std::vector<std::string>{"game_start"});
  EXPECT_EQ(social.ActivateCount(), fails ? 0 : 1);
  std::vector<std::string> steps;
  for (const AnalyticsEvent& e : Events("technical")) steps.push_back(e.params[0].second.text());
  // The attribution step is reported whatever the social SDK does; the social step follows it only
  // on success.
  std::vector<std::string> expected = {Analytics::kAttributionSdkStep};
  if (!fails) expected.push_back(Analytics::kSocialSdkStep);
  EXPECT_EQ(steps, expected);
  // A failure leaves exactly one line in the log, and a success none.
  EXPECT_EQ(LogCount("Analytics: the social network SDK failed to initialise"), fails ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Fails, SocialLogTest, ::testing::Bool());

}  // namespace
}  // namespace bf::testing
