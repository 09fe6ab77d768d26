// The game's own start-up: the start-up scene hands over to the main scene, a fresh save starts at
// level 1, and the persistent services stay one across a reload of the main scene.
#include "sim_run.h"

using scenario::Lines;
using scenario::RunSim;

TEST(StartUpScenario, FreshSaveStartsAtLevelOneAndServicesStayOneAcrossReloads) {
  auto dir = scenario::SaveDirFor("startup");
  std::filesystem::remove_all(dir);
  auto run = RunSim(dir,
                    "frames 2\n"
                    "kv get-int LevelNo\n"
                    "kv get-int MoneyEarnedInLevel\n"
                    "find GameService\n"
                    "kv set-int MoneyEarnedInLevel 40\n"
                    "kv set-int LevelNo 3\n"
                    "scene 1\n"
                    "frames 2\n"
                    "find GameService\n"
                    "find GameManager\n"
                    "kv get-int LevelNo\n"
                    "kv get-int MoneyEarnedInLevel\n",
                    "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  auto lines = Lines(run.output);
  ASSERT_GE(lines.size(), 12u) << run.output << run.log;
  EXPECT_EQ(lines[1], "1");
  EXPECT_EQ(lines[2], "0");
  EXPECT_EQ(lines[3], "/GameService");
  EXPECT_EQ(lines[8], "/GameService") << "exactly one service holder after the reload";
  EXPECT_EQ(lines[9], "/GameManager");
  EXPECT_EQ(lines[10], "3");
  EXPECT_EQ(lines[11], "0");
}

// What the level animates as it comes up runs on, the first time and after a reload: the arrow on
// the pad of a building the save holds finished pops up and beats. (Stopping the last load's
// animations must not stop those of the load under way.)
TEST(StartUpScenario, TheLevelsOwnAnimationsRunAfterEachLoad) {
  auto dir = scenario::SaveDirFor("pads");
  std::filesystem::remove_all(dir);
  const std::string look = "get --json /Level/Base/PlayerTownHall/UpgradeZone/Chevron\n";
  auto run = RunSim(
      dir, "kv set-int PlayerTownHall 20\nframes 2\nstep 1\n" + look + "scene 1\nframes 2\nstep 1\n" + look, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  std::vector<float> scales;
  for (const std::string& l : Lines(run.output))
    if (l.rfind("{\"path\"", 0) == 0) scales.push_back(scenario::ExpectGet(l).scale.x);
  ASSERT_EQ(scales.size(), 2u) << run.output;
  for (float s : scales) EXPECT_GT(s, 0.9f) << "the finished town hall's pad arrow popped up";
}

// The start-up's black cover outlasts every load of the level, and each load clears it again: black
// while the level comes up, clear a moment later, the first time and after a reload, with one
// cover throughout.
TEST(StartUpScenario, TheBlackCoverClearsAfterEachLoadOfTheLevel) {
  auto dir = scenario::SaveDirFor("cover");
  std::filesystem::remove_all(dir);
  const std::string look = "get /FadeCanvas/Cover Image.color\n";
  auto run = RunSim(
      dir,
      "frames 2\n" + look + "step 1\n" + look + "scene 1\nframes 2\n" + look + "step 1\n" + look + "find FadeCanvas\n",
      "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  std::vector<std::string> colours, found;
  for (const std::string& l : Lines(run.output)) {
    if (l.rfind("0,0,0,", 0) == 0) colours.push_back(l);
    if (l.rfind("/FadeCanvas", 0) == 0) found.push_back(l);
  }
  EXPECT_EQ(colours, (std::vector<std::string>{"0,0,0,1", "0,0,0,0", "0,0,0,1", "0,0,0,0"}))
      << "black as the level comes up, clear a second later, both times: " << run.output;
  EXPECT_EQ(found.size(), 1u) << "one cover, kept across the reload: " << run.output;
}

TEST(StartUpScenario, ValuesWrittenSurviveTheNextRunWithTheSameSave) {
  auto dir = scenario::SaveDirFor("persist");
  std::filesystem::remove_all(dir);
  ASSERT_EQ(RunSim(dir, "kv set-int Coin 250\nkv set-string DAILY_RATE_TIME 2024_3_7_9_5_3\n", "--fresh").status, 0);
  auto run = RunSim(dir, "kv get-int Coin\nkv get-string DAILY_RATE_TIME\n");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Lines(run.output), (std::vector<std::string>{"250", "2024_3_7_9_5_3"}));
}

TEST(StartUpScenario, ABadCommandNamesItsLineAndFailsTheRun) {
  auto dir = scenario::SaveDirFor("bad");
  auto run = RunSim(dir, "kv get-int LevelNo\nkv set-int Coin lots\nstep 0.1\n", "--fresh");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.output.find("error: line 2: kv set-int: 'lots' is not an integer"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("stepped 6 frames"), std::string::npos) << "the script goes on";
}
