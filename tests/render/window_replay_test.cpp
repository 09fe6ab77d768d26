// A session of the window program, played with the mouse and keys as a player would (X test input
// under xvfb-run, through SDL and the window's own event handling), recorded and replayed by the
// headless runner: the replay ends in the state hash the window printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kSource = BF_SOURCE_DIR;
const std::string kWindow = std::string(BF_BINARY_DIR) + "/brickfront";
const std::string kSim = std::string(BF_BINARY_DIR) + "/brickfront-sim";

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Hash(const std::string& output) {
  std::smatch m;
  return std::regex_search(output, m, std::regex("state hash ([0-9a-f]{16})")) ? m[1].str() : "";
}

}  // namespace

TEST(WindowReplay, AMouseAndKeySessionInTheWindowReplaysHeadlessToTheSameHash) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  ASSERT_TRUE(fs::exists(kWindow)) << kWindow << " is not built";
  ASSERT_TRUE(fs::exists(kSim)) << kSim << " is not built";
  const fs::path dir = fs::temp_directory_path() / ("bf_window_replay_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string rec = (dir / "window.rec").string();
  // The injector ends the game with Escape; --frames and timeout only bound a run that went wrong.
  const std::string cmd =
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" BRICKFRONT_ASSETS='" + kSource +
      "/assets' timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' sh -c \"'" + kWindow + "' --fresh --save '" +
      (dir / "save").string() + "' --record '" + rec + "' --frames 3000 > '" + (dir / "window.txt").string() + "' 2>'" +
      (dir / "window-log.txt").string() + "' & python3 '" + kSource +
      "/tests/render/fixtures/x_input.py' 540 960; wait\" > '" + (dir / "input.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << Read(dir / "input.txt") << Read(dir / "window-log.txt");
  const std::string window = Read(dir / "window.txt");
  const std::string recorded = Hash(window);
  ASSERT_FALSE(recorded.empty()) << window << Read(dir / "window-log.txt");

  // The window heard the mouse as a finger on the joystick and the keys as the stick. The drag's
  // moves are not asked for: a window slowed down (a loaded machine, the sanitizers) may take the
  // whole drag in one frame, where the press and the lift are all that is left of it.
  const std::string text = Read(rec);
  for (const char* line : {"\nd -1 ", "\nu -1 ", "\nstick 0 1\n", "\nrelease\n", "\nend "})
    EXPECT_NE(text.find(line), std::string::npos) << "no '" << line << "' in\n" << text;

  const std::string replay = (dir / "replay.txt").string();
  const std::string play = "BRICKFRONT_ASSETS='" + kSource + "/assets' '" + kSim + "' --replay '" + rec + "' > '" +
                           replay + "' 2>'" + (dir / "replay-log.txt").string() + "'";
  EXPECT_EQ(std::system(play.c_str()), 0) << Read(replay) << Read(dir / "replay-log.txt");
  EXPECT_EQ(Hash(Read(replay)), recorded) << Read(replay);
  if (!HasFailure()) fs::remove_all(dir);
}
