// Navigation cost on the full level: armies walking from the home side (z -40) over the bridge to
// the enemy side (z 60) and back. One frame is every agent's update plus 50 new path requests.
//
// BM_NavArmies runs 200 and 400 agents frame by frame side by side and reports per-frame times,
// their ratio (agent work must grow about linearly: the ratio stays at or below 2.3) and the heap
// allocations counted inside the frames once warm (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "platform/navigation/navigation.h"

namespace {

using bf::NavAgent;
using bf::NavShape;
using bf::NavWorld;
using bf::Vector3;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kRequestsPerFrame = 50;

// The level in outline: the field, the river and its bridge, the player's base round its town hall,
// rocks at the base's edges, the enemy's towers, town hall and outbuildings, the (open) fence.
void BuildLevel(NavWorld& world) {
  world.AddArea(NavShape::Rect(-60, -80, 60, 110), true);
  world.AddArea(NavShape::Rect(-60, 15, 60, 25), false);
  world.AddArea(NavShape::Rect(-6, 15, 6, 25), true);
  world.CreateObstacle(NavShape::Box({0, 0, -45}, {10, 6, 10}));
  for (float x : {-24.0f, -12.0f, 12.0f, 24.0f})
    for (float z : {-60.0f, -45.0f, -30.0f}) world.CreateObstacle(NavShape::Box({x, 0, z}, {6, 4, 6}));
  for (float x : {-28.0f, 28.0f})
    for (float z : {-20.0f, -15.0f, -10.0f}) world.CreateObstacle(NavShape::Circle({x, 0, z}, 1.5f));
  world.CreateObstacle(NavShape::Circle({-10, 0, 45}, 2.5f));
  world.CreateObstacle(NavShape::Circle({10, 0, 45}, 2.5f));
  world.CreateObstacle(NavShape::Box({0, 0, 85}, {12, 8, 12}));
  for (float x : {-20.0f, 20.0f}) world.CreateObstacle(NavShape::Box({x, 0, 65}, {7, 4, 5}, 30.0f));
  for (float x : {-32.0f, 32.0f}) world.CreateObstacle(NavShape::Box({x, 0, 80}, {6, 4, 8}, -20.0f));
  world.CreateObstacle(NavShape::Box({0, 0, 15}, {12, 2, 1}), false);
  world.Build();
}

// A small fixed generator so both army sizes see the same kind of orders.
struct Lcg {
  uint32_t s;
  float Next(float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
  }
};

struct Army {
  std::unique_ptr<NavWorld> world;
  std::vector<NavAgent*> agents;
  size_t cursor = 0;
  Lcg rng{12345u};

  explicit Army(int count) {
    bf::NavSettings settings;
    settings.reserveAgents = count;
    world = std::make_unique<NavWorld>(settings);
    BuildLevel(*world);
    for (int i = 0; i < count; ++i) {
      Vector3 p{rng.Next(-45, 45), 0, rng.Next(-44, -36)};
      world->SamplePosition(p, 20.0f, p);  // out of the buildings
      NavAgent* a = world->CreateAgent(p);
      a->speed = rng.Next(3.0f, 4.5f);
      a->radius = 0.45f;
      a->stoppingDistance = 0.5f;
      agents.push_back(a);
    }
  }

  // 50 agents get fresh orders to the other side of the river, then the world steps.
  void Frame() {
    for (int k = 0; k < kRequestsPerFrame; ++k) {
      NavAgent* a = agents[cursor];
      cursor = (cursor + 1) % agents.size();
      bool home = a->position().z < 20.0f;
      Vector3 target =
          home ? Vector3{rng.Next(-40, 40), 0, rng.Next(56, 64)} : Vector3{rng.Next(-40, 40), 0, rng.Next(-44, -36)};
      a->SetDestination(target);
    }
    world->Update(kDt);
  }
};

void BM_NavArmies(benchmark::State& state) {
  Army small(200), large(400);
  for (int i = 0; i < 600; ++i) {  // ten seconds: the columns reach the bridge, buffers grow
    small.Frame();
    large.Frame();
  }
  double smallSeconds = 0.0, largeSeconds = 0.0;
  int64_t frames = 0;
  long long allocations = 0;  // inside the frames only
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    bf::test::AllocationScope inSmall;
    small.Frame();
    allocations += inSmall.count();
    auto t1 = std::chrono::steady_clock::now();
    bf::test::AllocationScope inLarge;
    large.Frame();
    allocations += inLarge.count();
    auto t2 = std::chrono::steady_clock::now();
    smallSeconds += std::chrono::duration<double>(t1 - t0).count();
    largeSeconds += std::chrono::duration<double>(t2 - t1).count();
    ++frames;
  }
  double f = static_cast<double>(frames);
  state.counters["us_per_frame_200"] = smallSeconds / f * 1e6;
  state.counters["us_per_frame_400"] = largeSeconds / f * 1e6;
  state.counters["ratio_400_to_200"] = largeSeconds / smallSeconds;
  state.counters["allocs_after_warmup"] = static_cast<double>(allocations);
}
BENCHMARK(BM_NavArmies)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The agents' own update without new orders, per army size, for a per-agent figure.
void BM_NavUpdateOnly(benchmark::State& state) {
  Army army(static_cast<int>(state.range(0)));
  for (int i = 0; i < 600; ++i) army.Frame();
  for (auto _ : state) army.world->Update(kDt);
  state.counters["agents"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_NavUpdateOnly)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

// One path across the river, from a home-side flank to the far enemy flank.
void BM_NavPathAcrossRiver(benchmark::State& state) {
  NavWorld world;
  BuildLevel(world);
  std::vector<Vector3> corners;
  corners.reserve(64);
  for (auto _ : state) {
    world.FindPath({-40, 0, -40}, {40, 0, 60}, corners);
    benchmark::DoNotOptimize(corners.data());
  }
  state.counters["corners"] = static_cast<double>(corners.size());
}
BENCHMARK(BM_NavPathAcrossRiver)->Unit(benchmark::kMicrosecond);

// Building the whole level's surface, with its obstacles carved.
void BM_NavBuildLevel(benchmark::State& state) {
  for (auto _ : state) {
    NavWorld world;
    BuildLevel(world);
    benchmark::DoNotOptimize(world.walkableCells());
  }
}
BENCHMARK(BM_NavBuildLevel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
