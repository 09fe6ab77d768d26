// The physics frame of a busy battle: every collider moves, one fixed step computes trigger
// contacts, then 1,000 box overlaps (sword swings, mining hits, blasts) run against the field.
// Reports the time for 1,000 and 2,000 colliders on the same 200 x 200 field, their ratio (linear
// work gives about 2), and the heap allocations counted after warm-up (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "alloc_counter.h"
#include "platform/physics/physics.h"

namespace {

using namespace bf;

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 100000) / 100000.0f; }
};

struct CountingListener : TriggerListener {
  long long enters = 0, exits = 0;
  void OnTriggerEnter(const TriggerEvent&) override { ++enters; }
  void OnTriggerExit(const TriggerEvent&) override { ++exits; }
};

constexpr float kField = 200.0f;
constexpr int kQueries = 1000;
constexpr float kFrame = PhysicsWorld::kDefaultFixedStep;

struct Battlefield {
  PhysicsWorld world;
  CountingListener listener;
  std::vector<ColliderId> ids;
  std::vector<Vector3> position, velocity;
  std::vector<Vector3> queryCentre;
  std::vector<Quaternion> queryRotation;
  std::vector<QueryHit> hits;
  long long found = 0;
  int frame = 0;

  explicit Battlefield(int count) {
    Rng rng{0x9e3779b9u ^ static_cast<uint32_t>(count)};
    world.SetTriggerListener(&listener);
    const int triggers = count / 5;
    for (int i = 0; i < count; ++i) {
      ColliderDef d;
      d.pose.position = {rng.Range(-kField / 2, kField / 2), 0.0f, rng.Range(-kField / 2, kField / 2)};
      d.pose.rotation = Quaternion::Euler(0.0f, rng.Range(0, 360), 0.0f);
      d.layer = static_cast<int>(rng.Next() % 4) + 6;
      if (i < triggers) {
        d.isTrigger = true;
        d.shape = PhysicsShape::Box({0, 1, 0}, {rng.Range(1, 4), 2, rng.Range(1, 4)});
      } else {
        switch (rng.Next() % 3) {
          case 0:
            d.shape = PhysicsShape::Capsule({0, 1, 0}, rng.Range(0.3f, 0.6f), 2.0f);
            break;
          case 1:
            d.shape = PhysicsShape::Box({0, 0.5f, 0}, {rng.Range(0.5f, 1.5f), 1, rng.Range(0.5f, 1.5f)});
            break;
          default:
            d.shape = PhysicsShape::Sphere({0, 0.5f, 0}, rng.Range(0.3f, 0.8f));
            break;
        }
      }
      ids.push_back(world.CreateCollider(d));
      position.push_back(d.pose.position);
      velocity.push_back({rng.Range(-5, 5), 0.0f, rng.Range(-5, 5)});
    }
    for (int q = 0; q < kQueries; ++q) {
      queryCentre.push_back({rng.Range(-kField / 2, kField / 2), 1.0f, rng.Range(-kField / 2, kField / 2)});
      queryRotation.push_back(Quaternion::Euler(0.0f, rng.Range(0, 360), 0.0f));
    }
    hits.reserve(64);
  }

  void Frame() {
    for (size_t i = 0; i < ids.size(); ++i) {
      Vector3& p = position[i];
      Vector3& v = velocity[i];
      p += v * kFrame;
      if (p.x < -kField / 2 || p.x > kField / 2) v.x = -v.x;
      if (p.z < -kField / 2 || p.z > kField / 2) v.z = -v.z;
      world.SetPosition(ids[i], p);
    }
    world.Step();
    const Vector3 half{1.0f, 1.0f, 1.0f};
    for (int q = 0; q < kQueries; ++q) {
      // The query centres drift with the frame so the hit pattern changes.
      Vector3 c = queryCentre[static_cast<size_t>(q)] + Vector3(static_cast<float>(frame % 50) * 0.2f, 0, 0);
      found += world.OverlapBox(c, half, queryRotation[static_cast<size_t>(q)], kAllLayers, hits);
    }
    ++frame;
  }
};

double SecondsPerFrame(Battlefield& f, int frames) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) f.Frame();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}

void BM_PhysicsFrame(benchmark::State& state) {
  Battlefield f(static_cast<int>(state.range(0)));
  for (int i = 0; i < 50; ++i) f.Frame();  // warm-up: pools and buffers reach their working size
  long long before = bf::test::Allocations();
  for (auto _ : state) f.Frame();
  long long allocations = bf::test::Allocations() - before;
  state.counters["allocs_after_warmup"] = static_cast<double>(allocations);
  state.counters["contacts_changed_per_frame"] =
      static_cast<double>(f.listener.enters + f.listener.exits) / static_cast<double>(f.frame);
  state.counters["hits_per_query"] = static_cast<double>(f.found) / (static_cast<double>(f.frame) * kQueries);
}
BENCHMARK(BM_PhysicsFrame)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Both sizes timed side by side in one run, so the ratio does not depend on machine load drift.
void BM_PhysicsScaling(benchmark::State& state) {
  Battlefield small(1000), large(2000);
  for (int i = 0; i < 50; ++i) {
    small.Frame();
    large.Frame();
  }
  long long before = bf::test::Allocations();
  double tSmall = 0, tLarge = 0;
  int rounds = 0;
  for (auto _ : state) {
    tSmall += SecondsPerFrame(small, 10);
    tLarge += SecondsPerFrame(large, 10);
    ++rounds;
  }
  long long allocations = bf::test::Allocations() - before;  // before the counters map allocates
  state.counters["ms_1000"] = tSmall / rounds * 1e3;
  state.counters["ms_2000"] = tLarge / rounds * 1e3;
  state.counters["ratio_2000_to_1000"] = tLarge / tSmall;
  state.counters["allocs_after_warmup"] = static_cast<double>(allocations);
}
BENCHMARK(BM_PhysicsScaling)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
