// The game's feedback as the headless game gives it: the player's swings at a rock reach the
// haptics service, and their hit sound goes to the level's audio manager, which plays it unless the
// sound is switched off; a level without one skips its sounds with a single line in the log. The
// level is the small mining ground (tests/fixtures/mining).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The mining ground with an audio manager of the game's kind, as the main scene has one.
std::filesystem::path GroundWithAudioManager(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  fs::path assets = dir / "assets";
  fs::remove_all(assets);
  fs::create_directories(assets / "scenes");
  for (const char* part : {"animators", "templates"})
    fs::create_directory_symlink(fs::canonical(fs::path(kMiningGround) / part), assets / part);
  std::ifstream in(kMiningGround + "/scenes/main.json");
  std::string scene((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string objects = "\"objects\": [";
  scene.insert(scene.find(objects) + objects.size(), R"(
    {
      "name": "AudioManager",
      "components": [{"type": "AudioManager", "fields": {"axeHitClip": ["axeHit1", "axeHit2"], "playerAS": {"ref": "/AudioManager/playerAS"}}}],
      "children": [{"name": "playerAS", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]}]
    },)");
  std::ofstream(assets / "scenes" / "main.json") << scene;
  return assets;
}

}  // namespace

TEST(FeedbackScenario, SwingsReachTheHapticsAndWithNoAudioManagerTheirSoundIsSkippedWithOneWord) {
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
  EXPECT_EQ(Occurrences(run.log, "no audio manager in play"), 1) << "said once, not per play:\n" << run.log;
  EXPECT_EQ(Occurrences(run.log, "\"axeHitClip\""), 1) << run.log;
}

TEST(FeedbackScenario, TheHitsPlayThroughTheAudioManagerUntilTheSoundIsSwitchedOffAndItOutlivesALevelLoad) {
  auto dir = scenario::SaveDirFor("feedback");
  std::filesystem::remove_all(dir);
  auto assets = GroundWithAudioManager(dir);
  std::string script = kSwings;
  // Sound off for the swings that finish the rock.
  script.insert(script.find("feedback\n", script.find("feedback\n") + 1) + 9, "kv set-int IsSound 1\n");
  auto run = RunSim(dir,
                    script +
                        "scene 1\n"  // 3
                        "frames 2\n"
                        "tree\n",
                    "--fresh --scene 1", assets.string());
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  ASSERT_GE(a.size(), 5u) << run.output;

  const Counts first = Parse(a[1]), all = Parse(a[3]);
  EXPECT_GE(first.played, 1) << a[1];
  EXPECT_EQ(first.skipped, 0) << a[1];
  EXPECT_LE(first.played, first.light) << "a swing that hits nothing makes no sound: " << a[1];
  EXPECT_EQ(all.played, first.played) << "switched off: " << a[3];
  EXPECT_GT(all.skipped, 0) << a[3];
  EXPECT_GT(all.light, first.light) << "the vibration switch is still on: " << a[3];
  EXPECT_EQ(Occurrences(run.log, "no audio manager in play"), 0) << run.log;
  int managers = 0;
  for (size_t i = 4; i < a.size(); ++i) managers += a[i].rfind("AudioManager ", 0) == 0;
  EXPECT_EQ(managers, 1) << "the reload's newcomer went: " << run.output;
}
