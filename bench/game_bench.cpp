// The real game, headless at fixed 1/60 s frames, on the shipped level with its own soldiers,
// triggers and saves: no stand-ins. Every figure is measured frame by frame inside one run.
//
// BM_LevelWave/L/disk: level L with a finished swordsman barrack and its five soldiers; ten idle
//   seconds, the 60-second countdown, then up to two minutes of the wave. Reports how many times
//   faster than real time the countdown and the wave run, the frame's mean and 99th percentile,
//   and heap allocations per frame while idle, counting down and fighting. disk=1 keeps the save
//   on disk (the player's case), disk=0 in a memory-backed folder.
// BM_Armies/N: N soldiers a side from the level's own templates (`army stage N mixed`), two
//   seconds to close in, then five seconds of fighting: mean, p99 and the worst frame, and
//   allocations per frame.
// BM_ArmyGrowth: 250, 500 and 1,000 a side back to back in one run, and the ratios of their frame
//   times when the armies double (linear work gives 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "alloc_counter.h"
#include "common/game_session.h"

namespace bf {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kFps = 60;

struct FrameStats {
  std::vector<double> us;
  long long allocations = 0;

  double Mean() const {
    double sum = 0;
    for (double v : us) sum += v;
    return us.empty() ? 0 : sum / static_cast<double>(us.size());
  }
  double Percentile(double p) const {
    if (us.empty()) return 0;
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[at];
  }
  double Max() const { return us.empty() ? 0 : *std::max_element(us.begin(), us.end()); }
  double AllocationsPerFrame() const {
    return us.empty() ? 0 : static_cast<double>(allocations) / static_cast<double>(us.size());
  }
};

// One headless game, as brickfront-sim runs it, with a fresh save in its own folder.
class Game {
 public:
  explicit Game(bool onDisk) {
    const char* base = onDisk ? "/tmp" : "/dev/shm";
    dir_ = std::string(base) + "/bf_game_bench_" + std::to_string(::getpid());
    std::filesystem::remove_all(dir_);
    SessionOptions opt;
    opt.saveDir = dir_;
    opt.fresh = true;
    session_ = std::make_unique<GameSession>("bench", opt, nullptr);
    session_->LoadAssets();
    ok_ = session_->LoadFirstScene(0);
    session_->RegisterCommands();
  }
  ~Game() {
    session_.reset();
    std::filesystem::remove_all(dir_);
  }

  bool ok() const { return ok_; }
  bool Run(const std::string& line) {
    ConsoleResult r = session_->console().Execute(line);
    if (!r.ok) error_ = line + ": " + r.text;
    return r.ok;
  }
  const std::string& error() const { return error_; }
  std::string Answer(const std::string& line) { return session_->console().Execute(line).text; }

  void Step(int frames) {
    for (int i = 0; i < frames; ++i) session_->world().Step(kDt);
  }
  // Frames timed one by one; allocations counted over all of them.
  void Measure(int frames, FrameStats& out) {
    using Clock = std::chrono::steady_clock;
    out.us.reserve(out.us.size() + static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
      const long long before = test::Allocations();
      const auto t0 = Clock::now();
      session_->world().Step(kDt);
      const auto t1 = Clock::now();
      out.allocations += test::Allocations() - before;
      out.us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }

 private:
  std::string dir_, error_;
  std::unique_ptr<GameSession> session_;
  bool ok_ = false;
};

bool FightOn(const std::string& state) { return state.size() >= 9 && state.ends_with(" fight on"); }

void BM_LevelWave(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const bool onDisk = state.range(1) != 0;
  FrameStats idle, countdown, wave;
  for (auto _ : state) {
    Game game(onDisk);
    // A save whose base has its slots open, its town hall and a swordsman barrack with its squad.
    const bool set = game.ok() && game.Run("kv set-int LevelNo " + std::to_string(level)) &&
                     game.Run("kv set-int BaseCompleted 12") && game.Run("kv set-int PlayerTownHall 20") &&
                     game.Run("kv set-int BarrackSwordsman 30") && game.Run("kv set-int Swordsman_Count 5") &&
                     game.Run("kv set-int AttackStart 1") && game.Run("scene 1");
    if (!set) {
      state.SkipWithError(("the level did not load: " + game.error()).c_str());
      return;
    }
    game.Step(20 * kFps);  // the five come out of the barrack
    game.Measure(10 * kFps, idle);
    if (!game.Run("active /Level/BridgeFence 0") || !game.Run("call /Level/Battle AIManager.StartAttackIn 60")) {
      state.SkipWithError(game.error().c_str());
      return;
    }
    // A second's delay, the sixty seconds, then the wave: timed until it is on, or a little past.
    for (int tenth = 0; tenth < 660 && !FightOn(game.Answer("state")); ++tenth) game.Measure(kFps / 10, countdown);
    for (int second = 0; second < 120 && FightOn(game.Answer("state")); ++second) game.Measure(kFps, wave);
  }
  FrameStats played;  // what a player sits through: the countdown and the wave
  played.us = countdown.us;
  played.us.insert(played.us.end(), wave.us.begin(), wave.us.end());
  const double frameUs = 1e6 / kFps;
  state.counters["x_realtime"] = frameUs / played.Mean();
  state.counters["frame_us"] = played.Mean();
  state.counters["p99_us"] = played.Percentile(0.99);
  state.counters["wave_x_realtime"] = frameUs / wave.Mean();
  state.counters["wave_s"] = static_cast<double>(wave.us.size()) / kFps / static_cast<double>(state.iterations());
  state.counters["allocs_idle"] = idle.AllocationsPerFrame();
  state.counters["allocs_countdown"] = countdown.AllocationsPerFrame();
  state.counters["allocs_wave"] = wave.AllocationsPerFrame();
}
BENCHMARK(BM_LevelWave)
    ->ArgsProduct({{1, 10}, {0, 1}})
    ->ArgNames({"level", "disk"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Stages n a side and measures five seconds of the fight after two to close in.
bool Battle(int n, FrameStats& out, std::string& error) {
  Game game(false);
  if (!game.ok() || !game.Run("scene 1")) {
    error = "the level did not load: " + game.error();
    return false;
  }
  game.Step(2);
  if (!game.Run("army stage " + std::to_string(n) + " mixed")) {
    error = game.error();
    return false;
  }
  game.Step(2 * kFps);
  game.Measure(5 * kFps, out);
  return true;
}

void BM_Armies(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FrameStats frames;
  for (auto _ : state) {
    std::string error;
    if (!Battle(n, frames, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["frame_ms"] = frames.Mean() / 1000.0;
  state.counters["p99_ms"] = frames.Percentile(0.99) / 1000.0;
  state.counters["max_ms"] = frames.Max() / 1000.0;
  state.counters["allocs_per_frame"] = frames.AllocationsPerFrame();
}
BENCHMARK(BM_Armies)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ArmyGrowth(benchmark::State& state) {
  FrameStats f250, f500, f1000;
  for (auto _ : state) {
    std::string error;
    if (!Battle(250, f250, error) || !Battle(500, f500, error) || !Battle(1000, f1000, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["ms_250"] = f250.Mean() / 1000.0;
  state.counters["ms_500"] = f500.Mean() / 1000.0;
  state.counters["ms_1000"] = f1000.Mean() / 1000.0;
  state.counters["ratio_500_to_250"] = f500.Mean() / f250.Mean();
  state.counters["ratio_1000_to_500"] = f1000.Mean() / f500.Mean();
}
BENCHMARK(BM_ArmyGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bf

BENCHMARK_MAIN();
