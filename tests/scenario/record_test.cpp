// Recording a run and playing it again: a stick-and-touch session of the headless game, recorded
// on a save that already holds progress, replays from a scratch folder to the same state hash;
// an edited recording does not; a broken file is refused with its line named.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "sim_run.h"

using scenario::RunSim;

namespace {

struct Run {
  int status = -1;
  std::string output, log;
};

// brickfront-sim with these arguments only (a replay takes no script).
Run Sim(const std::filesystem::path& dir, const std::string& args) {
  const std::string logPath = (dir / "replay-log.txt").string();
  const std::string cmd = "BRICKFRONT_ASSETS='" BF_SOURCE_DIR "/assets' '" BF_BINARY_DIR "/brickfront-sim' " + args +
                          " 2>'" + logPath + "'";
  Run run;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) run.output.append(buf, n);
  const int raw = pclose(p);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(logPath);
  run.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

std::string Hash(const std::string& output) {
  std::smatch m;
  return std::regex_search(output, m, std::regex("state hash ([0-9a-f]{16})")) ? m[1].str() : "";
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(RecordScenario, ARecordedStickAndTouchSessionReplaysToTheSameHashAndAnEditedOneDoesNot) {
  auto dir = scenario::SaveDirFor("record");
  std::filesystem::remove_all(dir);
  // Progress from an earlier session: the replay must start from it, not from an empty save.
  ASSERT_EQ(RunSim(dir, "kv set-int Coin 640\nkv set-int Rock 12\nframes 2\n", "--fresh").status, 0);
  const std::string rec = (dir / "run.rec").string();
  const auto run = RunSim(dir,
                          "stick 1 0\nstep 1.5\nstick 0.6 0.8\nstep 1\nrelease\n"
                          // A tap on the privacy notice's Accept, a finger dragged on the floating
                          // joystick, a tap on the settings button.
                          "touch 270 300\nuntouch\nstep 0.5\n"
                          "touch 270 420\ntouch 270 500\ntouch 330 500\nstep 1\nuntouch\nstep 0.5\n"
                          "touch 488 836\nuntouch\nstep 0.5\n"
                          "kv set-int Coin 700\nstep 0.25\n",
                          "--seed 7 --record '" + rec + "'");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::string recorded = Hash(run.output);
  ASSERT_FALSE(recorded.empty()) << run.output;
  EXPECT_NE(run.output.find("clicked /GDPRService/PrivacyPolicy/PrivacyCanvas/Card/AcceptButton"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("clicked /Canvas/Settings/SettingsButton"), std::string::npos) << run.output;

  const std::string text = Read(rec);
  for (const char* line : {"seed 7\n", "save Coin int 640\n", "d -2 270 300\n", "m -2 330 500\n", "u -2 330 500\n",
                           "stick 0.6 0.8\n", "f 0.016666668 90\n", "c kv set-int Coin 700\n"})
    EXPECT_NE(text.find(line), std::string::npos) << "no '" << line << "' in\n" << text;

  const auto replay = Sim(dir, "--replay '" + rec + "'");
  EXPECT_EQ(replay.status, 0) << replay.output << replay.log;
  EXPECT_EQ(Hash(replay.output), recorded) << replay.output;
  EXPECT_NE(replay.output.find(", as recorded"), std::string::npos) << replay.output;

  // The hash sees what the input did: without the tap or the drag, or with one frame more, it is another.
  struct Edit {
    const char* what;
    std::string from, to;
  } edits[] = {{"the tap dropped", "d -2 270 300\nu -2 270 300\n", ""},
               {"the drag dropped", "m -2 270 500\nm -2 330 500\n", ""},
               {"one frame more", "f 0.016666668 15\n", "f 0.016666668 16\n"}};
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    std::string edited = text;
    const size_t at = edited.find(e.from);
    ASSERT_NE(at, std::string::npos) << text;
    edited.replace(at, e.from.size(), e.to);
    std::ofstream(dir / "edited.rec") << edited;
    const auto other = Sim(dir, "--replay '" + (dir / "edited.rec").string() + "'");
    EXPECT_EQ(other.status, 1) << other.output << other.log;
    EXPECT_NE(Hash(other.output), recorded) << other.output;
    EXPECT_NE(other.output.find("but the recording ended with " + recorded), std::string::npos) << other.output;
  }
}

TEST(RecordScenario, ABrokenRecordingIsRefusedWithItsLineNamed) {
  auto dir = scenario::SaveDirFor("record_bad");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string start = "brickfront-recording 1\nseed 0\nscene 0\nclock 2026-01-02T03:04:05.000\nscreen 540 960\n";
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // after "FILE:"
  } cases[] = {
      {"not a recording", "stick 1 0\n", "1: not a recording"},
      {"a later version", "brickfront-recording 2\n", "1: recording version 2, but this program reads version 1"},
      {"a bad frame time", start + "begin\nf 0.0166 60\nf soon\n", "8: 'soon' is not a frame time in seconds"},
      {"a touch without its y", start + "begin\nd -1 270\n", "7: 'd' wants a touch id and a position x y, got 2 words"},
      {"an event before the start ends", start + "f 0.0166\nbegin\n",
       "6: 'f' is not part of a recording's start (seed, scene, clock, screen, save, begin)"},
      {"an unknown line", start + "begin\njump 3\n", "7: unknown line 'jump'"},
      {"a save value of no type", start + "save Coin long 5\nbegin\n", "6: unknown type 'long' (int, float or string)"},
      {"a start without a clock", "brickfront-recording 1\nseed 0\nscene 0\nscreen 540 960\nbegin\n",
       "5: the start is missing its clock line"},
      {"no begin", start, " the recording has no 'begin' line (its start is incomplete)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = dir / "bad.rec";
    std::ofstream(file) << c.text;
    const auto run = Sim(dir, "--replay '" + file.string() + "'");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.log.find("brickfront-sim: " + file.string() + ":" + c.message), std::string::npos) << run.log;
    EXPECT_EQ(run.output.find("replayed"), std::string::npos) << run.output;
  }
}
