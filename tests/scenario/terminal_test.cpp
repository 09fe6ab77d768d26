// The headless game at a terminal: `--script -` on a terminal (what scripts/play starts without a
// display) prompts, runs the game in real time on `run` so a held stick walks, and ends on quit.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>

#include "platform/console/console.h"
#include "sim_run.h"

namespace {

// Reads from the terminal until the output holds `want` or the time is up.
bool ReadUntil(int fd, std::string& out, const std::string& want, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (out.find(want) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

TEST(TerminalScenario, AtATerminalTheRunnerPromptsAndAHeldStickWalksWhileTheGameRuns) {
  auto dir = scenario::SaveDirFor("terminal");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string save = (dir / "save").string();
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("BRICKFRONT_ASSETS", BF_SOURCE_DIR "/assets", 1);
    execl(BF_BINARY_DIR "/brickfront-sim", "brickfront-sim", "--fresh", "--save", save.c_str(), "--script", "-",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Where a fresh level starts the character; the walk goes 2.5 m east of it.
  const bf::Vector2 spawn = scenario::GroundOf("/Level/Player");
  const std::string z = " z " + bf::FormatConsoleFloat(spawn.y);
  std::string out;
  auto say = [&](const std::string& line) { ASSERT_EQ(write(fd, line.data(), line.size()), ssize_t(line.size())); };
  EXPECT_TRUE(ReadUntil(fd, out, "brickfront> ", 10)) << out;
  say("look\n");
  EXPECT_TRUE(ReadUntil(fd, out, "player at x " + bf::FormatConsoleFloat(spawn.x) + z, 10)) << out;
  say("stick 1 0\nrun 0.5\n");
  // The frames come in real time, and the prompt is back with where the walk ended.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ReadUntil(fd, out, "game time 0.5167 s, player at x " + bf::FormatConsoleFloat(spawn.x + 2.5f) + z, 10))
      << out;
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.45);
  say("bogus\n");
  EXPECT_TRUE(ReadUntil(fd, out, "error: unknown command 'bogus'", 10)) << out;
  say("quit\n");
  int status = -1;
  waitpid(pid, &status, 0);
  close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
}
