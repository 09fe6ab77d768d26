// Runs the real headless game on a console script, as the scenario tests drive it (as a designer would),
// and reads its answers: `get --json` lines through ParseGet.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/base/math.h"

namespace scenario {

// Metres per second the character walks with the stick held all the way.
inline constexpr float kPlayerSpeed = 4.79f;

// `stick` and `step` lines that walk the character along straight legs at its full speed.
inline std::string StickLegs(bf::Vector2 from, const std::vector<bf::Vector2>& legs) {
  std::string out;
  for (const bf::Vector2& to : legs) {
    const bf::Vector2 d = to - from;
    const float length = d.Magnitude();
    char line[96];
    std::snprintf(line, sizeof line, "stick %.4f %.4f\nstep %.3f\n", d.x / length, d.y / length, length / kPlayerSpeed);
    out += line;
    from = to;
  }
  return out;
}

struct SimRun {
  int status = -1;
  std::string output;  // standard output: one line per command
  std::string log;     // standard error: the game's log lines
};

// A fresh save folder per test, under the test temp dir.
inline std::filesystem::path SaveDirFor(const std::string& tag) {
  auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id too: two runs of the suite at once on one machine (two checkouts, a repeat) must
  // not write into each other's save.
  auto dir = std::filesystem::path(::testing::TempDir()) / ("bf_" + tag + "_" + std::string(info->test_suite_name()) +
                                                            "_" + info->name() + "_" + std::to_string(getpid()));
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

// One answer of `get --json PATH [Type.field]`.
struct Got {
  bool ok = false;  // false when the line is no such answer (an error, another command's line)
  std::string path;
  bool active = false;
  int layer = -1;
  std::string tag;
  bf::Vector3 pos, rot, scale;
  std::string field;     // "Type.field" when one was asked
  nlohmann::json value;  // its value as the scene files write it; null without a field
};

inline Got ParseGet(const std::string& line) {
  Got g;
  const nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return g;
  auto vector = [&j](const char* key, bf::Vector3& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array() || it->size() != 3) return false;
    for (const auto& e : *it)
      if (!e.is_number()) return false;
    out = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
    return true;
  };
  auto path = j.find("path"), active = j.find("active"), layer = j.find("layer"), tag = j.find("tag");
  if (path == j.end() || !path->is_string() || active == j.end() || !active->is_boolean() || layer == j.end() ||
      !layer->is_number_integer() || tag == j.end() || !tag->is_string())
    return g;
  if (!vector("pos", g.pos) || !vector("rot", g.rot) || !vector("scale", g.scale)) return g;
  g.path = path->get<std::string>();
  g.active = active->get<bool>();
  g.layer = layer->get<int>();
  g.tag = tag->get<std::string>();
  if (auto f = j.find("field"); f != j.end() && f->is_string()) g.field = f->get<std::string>();
  if (auto v = j.find("value"); v != j.end()) g.value = *v;
  g.ok = true;
  return g;
}

// ParseGet of a line that must be such an answer; a test failure shows the line when it is not.
inline Got ExpectGet(const std::string& line) {
  Got g = ParseGet(line);
  if (!g.ok) ADD_FAILURE() << "not an answer of get --json: " << line;
  return g;
}

// Where a fresh level puts these objects, read from the game (so that a walk follows the map when
// it changes): path -> position; a path the level lacks is missing from the answer.
inline std::map<std::string, bf::Vector3> PositionsOf(const std::vector<std::string>& paths) {
  std::string script = "frames 2\n";
  for (const std::string& p : paths) script += "get --json " + p + "\n";
  const SimRun run = RunSim(SaveDirFor("positions"), script, "--fresh");
  std::map<std::string, bf::Vector3> out;
  for (const std::string& l : Lines(run.output))
    if (const Got g = ParseGet(l); g.ok) out[g.path] = g.pos;
  return out;
}

// The ground position (x, z) of one object of a fresh level; the test fails when it is missing.
inline bf::Vector2 GroundOf(const std::string& path) {
  const auto at = PositionsOf({path});
  const auto it = at.find(path);
  if (it == at.end()) {
    ADD_FAILURE() << "no object at " << path;
    return {};
  }
  return {it->second.x, it->second.z};
}

// The z of a `get PATH` text answer ("... pos=x,y,z rot=..."); far away when the line has none. New tests
// read ExpectGet of `get --json` instead.
inline float PositionZ(const std::string& getLine) {
  const size_t at = getLine.find(" pos=");
  const size_t end = getLine.find(" rot=");
  if (at == std::string::npos || end == std::string::npos) return 1e9f;
  const std::string pos = getLine.substr(at + 5, end - at - 5);
  return std::stof(pos.substr(pos.rfind(',') + 1));
}

}  // namespace scenario
