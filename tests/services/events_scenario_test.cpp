// The shipped game through the headless runner: the level start and the won level as `events`
// prints them and as the analytics file in the save folder keeps them, and the local ad network
// steered from a script.
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::Lines;
using scenario::RunSim;

namespace {

// "level_start [[\"level_number\",1],...]": an event line without its time.
std::string EventAndParams(const std::string& line) {
  // With exceptions turned off, text that is not JSON gives a discarded value instead of throwing.
  // The next line turns it into a string no expectation matches, so the failure message shows the
  // offending line.
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.contains("event")) return "not an event: " + line;
  // `params` is an array of name and value pairs, so the comparison also checks their order. The
  // time is dropped because it would differ from run to run.
  return j["event"].get<std::string>() + " " + j["params"].dump();
}

// The answer lines of the `events` commands, each command's lines together.
std::vector<std::vector<std::string>> EventAnswers(const std::string& output) {
  // Consecutive event lines form one group and any other line closes it. Two `events` commands
  // therefore need a command that prints something between them, or their answers would merge.
  std::vector<std::vector<std::string>> out;
  bool inside = false;
  for (const std::string& l : Lines(output)) {
    if (l.rfind("{\"event\"", 0) == 0) {
      if (!inside) out.emplace_back();
      out.back().push_back(EventAndParams(l));
      inside = true;
    } else {
      // A command with nothing to report still gets an empty group, so that the index of a group
      // stays the position of its command.
      if (l == "no events") out.emplace_back();
      inside = false;
    }
  }
  return out;
}

TEST(EventsScenario, TheShippedLevelReportsItsStartAtTheCountdownAndItsWinHalfASecondAfterHome) {
  auto dir = scenario::SaveDirFor("events");
  // The analytics file is compared whole at the end, so nothing from an earlier run may remain in
  // the folder.
  std::filesystem::remove_all(dir);
  // Each `events` prints only what came since the one before. The five of them look at the
  // start-up, the first countdown, 0.4 seconds after the home event, 0.6 seconds after it, and 3.6
  // seconds after it.
  auto run = RunSim(dir,
                    "frames 2\n"
                    "events\n"  // the services' start-up
                    "call /Level/Battle AIManager.StartAttackIn 60\n"
                    "events\n"
                    "step 5\n"
                    "call /Level/Battle AIManager.StartAttackIn 60\n"  // still counting: no second start
                    "raise OnReachHomeEvent\n"
                    "step 0.4\n"
                    "events\n"
                    "step 0.2\n"
                    "events\n"
                    "step 3\n"
                    "events\n"
                    "kv get-int WaveCount\n"
                    "kv get-int level_count\n",
                    "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const auto answers = EventAnswers(run.output);
  // Stops the test here if a group is missing, since the checks below index all five.
  ASSERT_EQ(answers.size(), 5u) << run.output;
  EXPECT_EQ(answers[0], (std::vector<std::string>{R"(technical [["step_name","attribution_sdk_loaded"]])",
                                                  R"(technical [["step_name","social_sdk_initialized"]])"}));
  EXPECT_EQ(
      answers[1],
      (std::vector<std::string>{R"(level_start [["level_number",1],["level_name","等级 : 1"],["level_count",1]])"}));
  // This one empty answer covers two things: the repeated StartAttackIn reported no second start,
  // and the win is not yet out at 0.4 seconds.
  EXPECT_TRUE(answers[2].empty()) << "not before half a second";
  // The two raw strings join into one event. Its time is the 5 seconds stepped before the home
  // event; the wait of about half a second does not show in it.
  EXPECT_EQ(answers[3], (std::vector<std::string>{R"(level_finish [["level_number",1],["level_name","等级 : 1"],)"
                                                  R"(["level_count",1],["result","win"],["time",5],["continue",0]])"}));
  EXPECT_EQ(
      answers[4],
      (std::vector<std::string>{R"(level_start [["level_number",2],["level_name","等级 : 2"],["level_count",2]])"}))
      << "the next level's countdown starts after the homecoming";
  const auto lines = Lines(run.output);
  // Keeps the unsigned `size() - 2` below from wrapping around on short output.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "2") << "two waves";
  EXPECT_EQ(lines.back(), "2");

  // The save folder's analytics file holds the same events, in the same order.
  std::ifstream file(dir / "save" / "analytics.jsonl");
  std::vector<std::string> kept;
  for (std::string line; std::getline(file, line);) kept.push_back(EventAndParams(line));
  std::vector<std::string> printed;
  // Flattens the groups in command order, giving 2 + 1 + 0 + 1 + 1 = 5 events to hold against the
  // file.
  for (const auto& a : answers) printed.insert(printed.end(), a.begin(), a.end());
  EXPECT_EQ(kept, printed);
}

TEST(EventsScenario, AScriptSteersTheLocalAdNetworkUnderTheShippedAdService) {
  auto dir = scenario::SaveDirFor("ads");
  std::filesystem::remove_all(dir);
  // Each of the eleven commands answers with one line, so `lines[i]` belongs to command i, counted
  // from 0. No fill is set before the first frame so that the very first loads already fail.
  auto run = RunSim(dir,
                    "ads no_fill true\n"
                    "frames 2\n"
                    "step 8\n"
                    "ads state\n"
                    "call /GameService/Ads Ads.ShowVideoAd\n"
                    "ads no_fill false\n"
                    "step 3.5\n"
                    "ads state\n"
                    "call /GameService/Ads Ads.ShowVideoAd\n"
                    "ads state\n"
                    "ads fill lots\n",
                    "--fresh");
  EXPECT_EQ(run.status, 2) << "the last line is refused";
  const auto lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 11u) << run.output;
  EXPECT_EQ(lines[0], "ads no_fill true");
  // After 8 seconds the SDK is up and the banner shows, so the setting holds back only the two
  // video formats.
  EXPECT_NE(lines[3].find("sdk initialised, interstitial not ready, rewarded not ready, banner shown"),
            std::string::npos)
      << lines[3];
  EXPECT_EQ(lines[4], "no video is ready");
  // The script only lifts the setting and steps 3.5 seconds; it asks for no load, so the ads can
  // be ready only through the service's own retry.
  EXPECT_NE(lines[7].find("interstitial ready, rewarded ready"), std::string::npos)
      << "the failed loads were retried: " << lines[7];
  EXPECT_EQ(lines[8], "video shown");
  EXPECT_NE(lines[9].find("showing rewarded"), std::string::npos) << lines[9];
  EXPECT_NE(lines[10].find("unknown local ad setting 'fill'"), std::string::npos) << lines[10];
}

}  // namespace
