// The game's feedback as the headless game gives it: the player's swings at a rock reach the
// haptics service, and their hit sound plays on an audio source of its own when the clip table has
// the clip, or is skipped with a single line in the log when it has none. The level is the small
// mining ground (tests/fixtures/mining).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::Answers;
using scenario::RunSim;

namespace {

const std::string kMiningGround = BF_SOURCE_DIR "/tests/fixtures/mining";

// Up to the rock, a few swings, a step closer and the swings that finish it.
const std::string kSwings =
    "frames 2\n"
    "feedback\n"  // 0: nothing asked for yet
    "stick 0 1\n"
    "step 0.85\n"
    "release\n"
    "step 1.5\n"
    "feedback\n"  // 1
    "stick 0 1\n"
    "step 0.3\n"
    "release\n"
    "step 2\n"
    "feedback\n";  // 2

struct Counts {
  int light = -1, medium = -1, heavy = -1, played = -1, skipped = -1;
};

Counts Parse(const std::string& line) {
  Counts c;
  std::sscanf(line.c_str(), "haptic light %d medium %d heavy %d, sounds played %d skipped %d", &c.light, &c.medium,
              &c.heavy, &c.played, &c.skipped);
  return c;
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The mining ground with a clip table of its own.
std::filesystem::path GroundWithClips(const std::filesystem::path& dir, const std::string& clips) {
  namespace fs = std::filesystem;
  fs::path assets = dir / "assets";
  fs::remove_all(assets);
  fs::create_directories(assets / "sounds");
  for (const char* part : {"scenes", "animators", "templates"})
    fs::create_directory_symlink(fs::canonical(fs::path(kMiningGround) / part), assets / part);
  std::ofstream(assets / "sounds" / "clips.json") << clips;
  return assets;
}

}  // namespace

TEST(FeedbackScenario, SwingsReachTheHapticsAndASoundWithoutAClipIsSkippedWithOneWord) {
  auto dir = scenario::SaveDirFor("feedback");
  std::filesystem::remove_all(dir);
  auto run = RunSim(dir, kSwings, "--fresh --scene 1", kMiningGround);
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  ASSERT_EQ(a.size(), 3u) << run.output;

  const Counts before = Parse(a[0]), first = Parse(a[1]), all = Parse(a[2]);
  EXPECT_EQ(before.light + before.played + before.skipped, 0) << a[0];
  EXPECT_GE(first.light, 1) << "every swing taps lightly: " << a[1];
  EXPECT_GT(all.light, first.light) << a[2];
  EXPECT_EQ(all.medium + all.heavy, 0) << a[2];
  EXPECT_EQ(all.played, 0) << a[2];
  EXPECT_GE(all.skipped, 2) << "the hits asked for their sound: " << a[2];
  EXPECT_EQ(Occurrences(run.log, "no clip for the sound"), 1) << "said once, not per play:\n" << run.log;
  EXPECT_EQ(Occurrences(run.log, "\"axeHitClip\""), 1) << run.log;
}

TEST(FeedbackScenario, ASoundWithAClipPlaysOnItsOwnSourceThatOutlivesALevelLoad) {
  auto dir = scenario::SaveDirFor("feedback");
  std::filesystem::remove_all(dir);
  auto assets = GroundWithClips(dir, R"({"axeHitClip": 0.4})");
  auto run = RunSim(dir,
                    kSwings +
                        "scene 1\n"  // 3
                        "frames 2\n"
                        "tree /Sounds\n",  // 4, 5
                    "--fresh --scene 1", assets.string());
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  ASSERT_EQ(a.size(), 6u) << run.output;

  const Counts first = Parse(a[1]), all = Parse(a[2]);
  EXPECT_GE(first.played, 1) << a[1];
  EXPECT_GT(all.played, first.played) << a[2];
  EXPECT_LE(all.played, all.light) << "a swing that hits nothing makes no sound: " << a[2];
  EXPECT_EQ(all.skipped, 0) << a[2];
  EXPECT_EQ(Occurrences(run.log, "no clip for the sound"), 0) << run.log;
  EXPECT_EQ(a[4].rfind("Sounds ", 0), 0u) << a[4];
  EXPECT_NE(a[5].find("axeHitClip"), std::string::npos) << a[5];
  EXPECT_NE(a[5].find("components=AudioSource"), std::string::npos) << a[5];
}
