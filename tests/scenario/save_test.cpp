// The save under a kill: the runner is killed with SIGKILL in the middle of a wave, and the next
// run finds every value written before the last finished frame, in a save that opens cleanly.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "sim_run.h"

using scenario::Lines;
using scenario::RunSim;

namespace {

// Starts brickfront-sim on a script with its output on a pipe; the caller reads and kills it.
struct Runner {
  pid_t pid = -1;
  FILE* out = nullptr;

  Runner(const std::filesystem::path& saveDir, const std::string& script) {
    std::filesystem::create_directories(saveDir);
    const std::string scriptPath = (saveDir / "script.txt").string();
    std::ofstream(scriptPath) << script;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      const std::string log = (saveDir / "log.txt").string();
      if (FILE* f = std::fopen(log.c_str(), "w")) dup2(fileno(f), 2);
      setenv("BRICKFRONT_ASSETS", BF_SOURCE_DIR "/assets", 1);
      const std::string save = (saveDir / "save").string();
      execl(BF_BINARY_DIR "/brickfront-sim", "brickfront-sim", "--save", save.c_str(), "--fresh", "--script",
            scriptPath.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out = fdopen(fds[0], "r");
  }
  ~Runner() {
    if (out) std::fclose(out);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // The next line of output, without its newline; false at the end.
  bool Line(std::string& line) {
    line.clear();
    for (int c; out && (c = std::fgetc(out)) != EOF;) {
      if (c == '\n') return true;
      line += static_cast<char>(c);
    }
    return !line.empty();
  }
};

}  // namespace

TEST(SaveScenario, AKillInTheMiddleOfAWaveLosesNothingWrittenBeforeTheLastFrame) {
  auto dir = scenario::SaveDirFor("kill");
  std::filesystem::remove_all(dir);
  Runner runner(dir,
                "kv set-int BarrackSwordsman 30\n"
                "kv set-int Swordsman_Count 5\n"
                "kv set-int AttackStart 1\n"
                "scene 1\n"
                "step 20\n"
                "active /Level/BridgeFence 0\n"
                "call /Level/Battle AIManager.StartAttackIn 60\n"
                "step 65\n"
                "state\n"
                "kv set-int Probe 7\n"
                "kv set-string Note mid-wave\n"
                "frames 1\n"
                "ready\n"  // not a command: its error line says the frame is done
                "step 3600\n");
  ASSERT_GT(runner.pid, 0);
  std::string line, state;
  bool ready = false;
  while (!ready && runner.Line(line)) {
    if (line.rfind("level ", 0) == 0) state = line;
    ready = line.find("ready") != std::string::npos;
  }
  ASSERT_TRUE(ready) << "the runner ended before the marker";
  EXPECT_NE(state.find(" fight on"), std::string::npos) << "the wave is on: " << state;
  // Well inside the long step: frames run, the battle writes its counts, then the kill.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(runner.pid, SIGKILL), 0);
  int status = 0;
  waitpid(runner.pid, &status, 0);
  runner.pid = -1;
  ASSERT_TRUE(WIFSIGNALED(status));

  auto again = RunSim(dir,
                      "kv get-int Probe\n"
                      "kv get-string Note\n"
                      "kv get-int Swordsman_Count\n"
                      "kv get-int BarrackSwordsman\n"
                      "kv get-int LevelNo\n");
  ASSERT_EQ(again.status, 0) << again.output << again.log;
  const auto lines = Lines(again.output);
  ASSERT_EQ(lines.size(), 5u) << again.output;
  EXPECT_EQ(lines[0], "7");
  EXPECT_EQ(lines[1], "mid-wave");
  EXPECT_EQ(lines[2], "5");
  EXPECT_EQ(lines[3], "30");
  EXPECT_EQ(lines[4], "1");
  EXPECT_EQ(again.log.find("damaged"), std::string::npos) << "the save opens as it was left: " << again.log;
}

TEST(SaveScenario, TheStoreJournalHoldsTheSaveAtTheStartAndEachFramesWritesAsOneRecord) {
  auto dir = scenario::SaveDirFor("journal");
  std::filesystem::remove_all(dir);
  const std::string journal = (dir / "journal.txt").string();
  auto first = RunSim(dir, "kv set-int Probe 7\nframes 1\n", "--fresh");
  ASSERT_EQ(first.status, 0) << first.output << first.log;
  auto run = RunSim(dir,
                    "kv set-int Coin 40\n"
                    "kv set-string Note two words\n"
                    "frames 1\n"
                    "kv set-int Coin 40\n"  // the value it holds: nothing to commit
                    "frames 1\n",
                    "--store-journal '" + journal + "'");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  std::ifstream in(journal);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The base record is the save as the run found it; then one record for the frame's two writes.
  const size_t baseEnd = text.find("end\n");
  EXPECT_EQ(text.rfind("base\n", 0), 0u) << text;
  EXPECT_LT(text.find("\nProbe: int 7\n"), baseEnd) << text;
  EXPECT_EQ(text.find("commit 1\n"), baseEnd + 4) << text;
  EXPECT_NE(text.find("Coin: int 40\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Note: string \"two words\"\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("commit 2"), std::string::npos) << "a frame with no change writes no record: " << text;
  EXPECT_EQ(text.substr(text.size() - 4), "end\n");
}
