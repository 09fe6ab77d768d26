// Runs the real headless game on a console script: scenario tests drive it as a designer would.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace scenario {

struct SimRun {
  int status = -1;
  std::string output;  // standard output: one line per command
  std::string log;     // standard error: the game's log lines
};

// A fresh save folder per test, under the test temp dir.
inline std::filesystem::path SaveDirFor(const std::string& tag) {
  auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto dir = std::filesystem::path(::testing::TempDir()) /
             ("bf_" + tag + "_" + std::string(info->test_suite_name()) + "_" + info->name());
  return dir;
}

// Runs brickfront-sim with the game's own assets (or another asset folder), the save in saveDir.
inline SimRun RunSim(const std::filesystem::path& saveDir, const std::string& script, const std::string& args = "",
                     const std::string& assets = BF_SOURCE_DIR "/assets") {
  std::filesystem::create_directories(saveDir);
  std::string scriptPath = (saveDir / "script.txt").string();
  std::ofstream(scriptPath) << script;
  std::string logPath = (saveDir / "log.txt").string();
  std::string cmd = "BRICKFRONT_ASSETS='" + assets + "' '" BF_BINARY_DIR "/brickfront-sim' --save '" +
                    (saveDir / "save").string() + "' " + args + " --script '" + scriptPath + "' 2>'" + logPath + "'";
  SimRun run;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
  int raw = pclose(p);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream logFile(logPath);
  run.log.assign(std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>());
  return run;
}

// The output lines of a run, for checking results in order.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The answers of a run without its frame steps and stick moves.
inline std::vector<std::string> Answers(const std::string& output) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(output))
    if (l.rfind("stepped ", 0) != 0 && l.rfind("stick ", 0) != 0) out.push_back(l);
  return out;
}

// The z of "get PATH" output: "... pos=x,y,z rot=..."; far away when the line has none.
inline float PositionZ(const std::string& getLine) {
  const size_t at = getLine.find(" pos=");
  const size_t end = getLine.find(" rot=");
  if (at == std::string::npos || end == std::string::npos) return 1e9f;
  const std::string pos = getLine.substr(at + 5, end - at - 5);
  return std::stof(pos.substr(pos.rfind(',') + 1));
}

}  // namespace scenario
