// Tween update cost against a hand-written loop doing the same out-quad lerps, and the heap
// allocations of a steady update (there must be none).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "platform/animation/tween.h"

#include "alloc_counter.h"

namespace bf {
namespace {

constexpr int kCount = 5000;
constexpr float kDt = 1.0f / 60.0f;

Vector3 StartOf(int i) { return {static_cast<float>(i % 13), static_cast<float>(i % 7), -static_cast<float>(i % 5)}; }
Vector3 EndOf(int i) { return {static_cast<float>(i % 11) + 3.0f, 2.0f, static_cast<float>(i % 3) * 4.0f}; }
float DurationOf(int i) { return 1.0f + 0.25f * static_cast<float>(i % 7); }

// 5000 endless out-quad Vector3 tweens writing into a plain array.
struct TweenSetup {
  TweenManager tweens;
  std::vector<Vector3> out;
  TweenSetup() : out(kCount) {
    for (int i = 0; i < kCount; ++i) {
      out[static_cast<std::size_t>(i)] = StartOf(i);
      Vector3* slot = &out[static_cast<std::size_t>(i)];
      tweens.To([slot] { return *slot; }, [slot](Vector3 v) { *slot = v; }, EndOf(i), DurationOf(i))
          .SetEase(Ease::OutQuad)
          .SetLoops(-1, LoopType::Restart);
    }
    for (int k = 0; k < 10; ++k) tweens.Update(kDt, kDt);  // started, start values read
  }
  void Step() {
    tweens.Update(kDt, kDt);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
};

// The same motion written by hand: per item a clock, a wrap, out-quad and a lerp.
struct PlainSetup {
  std::vector<Vector3> start, end, out;
  std::vector<float> time, duration;
  PlainSetup() : start(kCount), end(kCount), out(kCount), time(kCount, 0.0f), duration(kCount) {
    for (int i = 0; i < kCount; ++i) {
      const auto k = static_cast<std::size_t>(i);
      start[k] = StartOf(i);
      end[k] = EndOf(i);
      duration[k] = DurationOf(i);
    }
  }
  void Step() {
    for (std::size_t i = 0; i < out.size(); ++i) {
      float t = time[i] + kDt;
      if (t >= duration[i]) t -= duration[i];
      time[i] = t;
      const float f = t / duration[i];
      const float e = f * (2.0f - f);
      out[i] = start[i] * (1.0f - e) + end[i] * e;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
};

void BM_TweenUpdate(benchmark::State& state) {
  TweenSetup s;
  for (auto _ : state) s.Step();
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TweenUpdate);

void BM_PlainLoop(benchmark::State& state) {
  PlainSetup p;
  for (auto _ : state) p.Step();
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainLoop);

// Both in one run, interleaved, so the ratio does not depend on the machine's mood between runs.
void BM_TweenVsPlain(benchmark::State& state) {
  TweenSetup s;
  PlainSetup p;
  using Clock = std::chrono::steady_clock;
  Clock::duration tweenTime{}, plainTime{};
  const long long allocsBefore = bf::test::Allocations();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    s.Step();
    const auto t1 = Clock::now();
    p.Step();
    const auto t2 = Clock::now();
    tweenTime += t1 - t0;
    plainTime += t2 - t1;
  }
  const long long allocs = bf::test::Allocations() - allocsBefore;
  const double tweenNs = std::chrono::duration<double, std::nano>(tweenTime).count();
  const double plainNs = std::chrono::duration<double, std::nano>(plainTime).count();
  const double perStep = static_cast<double>(state.iterations()) * kCount;
  state.counters["tween_ns_per_item"] = tweenNs / perStep;
  state.counters["plain_ns_per_item"] = plainNs / perStep;
  state.counters["ratio"] = plainNs > 0 ? tweenNs / plainNs : 0;     // must stay <= 3
  state.counters["allocs_in_update"] = static_cast<double>(allocs);  // must be 0
}
BENCHMARK(BM_TweenVsPlain);

}  // namespace
}  // namespace bf

BENCHMARK_MAIN();
