// A frame of the object model under load: 10,000 objects with an every-frame component each,
// 2,000 running routines and 5,000 running tweens. Reports the heap allocations of steady frames
// (there must be none) and the every-frame pass against a plain loop of the same indirect calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "alloc_counter.h"
#include "platform/scene/transform_tweens.h"
#include "platform/scene/world.h"

namespace bf {
namespace {

constexpr int kObjects = 10000;
constexpr int kRoutines = 2000;
constexpr int kTweens = 5000;
constexpr float kDt = 1.0f / 60.0f;

struct Spinner : Component {
  float angle = 0;
  void Update() override { angle += 0.5f; }
};

struct Loaded {
  World world;
  std::vector<Spinner*> spinners;
  Loaded(bool routinesAndTweens) {
    World::SetCurrent(&world);
    for (int i = 0; i < kObjects; ++i) {
      GameObject* go = world.CreateObject("Object");
      go->transform()->SetPosition({static_cast<float>(i % 100), 0, static_cast<float>(i / 100)});
      spinners.push_back(go->AddComponent<Spinner>());
    }
    if (!routinesAndTweens) return;
    for (int i = 0; i < kRoutines; ++i) {
      float period = 0.05f + 0.01f * static_cast<float>(i % 10);
      world.StartRoutine(spinners[static_cast<size_t>(i)], [period] { return Wait::Seconds(period); });
    }
    for (int i = 0; i < kTweens; ++i) {
      Transform* t = spinners[static_cast<size_t>(i)]->transform();
      DOMove(t, t->position() + Vector3(0, 2, 0), 1.0f + 0.1f * static_cast<float>(i % 7)).SetLoops(-1, LoopType::Yoyo);
    }
  }
};

void BM_LoadedFrame(benchmark::State& state) {
  Loaded scene(true);
  for (int i = 0; i < 120; ++i) scene.world.Step(kDt);  // warm-up
  long long before = bf::test::Allocations();
  long long frames = 0;
  for (auto _ : state) {
    scene.world.Step(kDt);
    ++frames;
  }
  long long allocations = bf::test::Allocations() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["allocs_total"] = static_cast<double>(allocations);
}
BENCHMARK(BM_LoadedFrame)->Unit(benchmark::kMillisecond);

// The frame (whose work is the every-frame pass) against a plain loop making the same indirect
// calls on the same components: what the pass machinery costs on top of the calls themselves.
void BM_UpdatePassVsPlainLoop(benchmark::State& state) {
  Loaded scene(false);
  std::vector<Component*> plain(scene.spinners.begin(), scene.spinners.end());
  for (int i = 0; i < 60; ++i) scene.world.Step(kDt);
  using Clock = std::chrono::steady_clock;
  double passNs = 0, plainNs = 0;
  for (auto _ : state) {
    auto a = Clock::now();
    scene.world.Step(kDt);
    auto b = Clock::now();
    for (Component* p : plain) p->Update();
    benchmark::ClobberMemory();
    auto c = Clock::now();
    passNs += std::chrono::duration<double, std::nano>(b - a).count();
    plainNs += std::chrono::duration<double, std::nano>(c - b).count();
  }
  state.counters["pass_us"] = passNs / 1000.0 / static_cast<double>(state.iterations());
  state.counters["plain_us"] = plainNs / 1000.0 / static_cast<double>(state.iterations());
  state.counters["ratio"] = passNs / plainNs;
}
BENCHMARK(BM_UpdatePassVsPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bf

BENCHMARK_MAIN();
