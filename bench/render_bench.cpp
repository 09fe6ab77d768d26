// A frame of the game at growing army sizes: the world's step (animators, marching soldiers,
// health-bar canvases), the scene collection and the GL submission, on one core, drawn offscreen
// at the phone's 540 x 960. The time measured is the CPU side; the software rasteriser's own
// work (glFinish) is reported apart as gpu_ms.
//
// Armies: 4 soldiers is the start of level 1; 200 is a full wave of both sides at the top of the
// level table; 400 is twice that, for headroom; 2000 is 1,000 a side, the draw calls of a staged battle.
#include <benchmark/benchmark.h>

#include <chrono>

#include "../tests/render/army_fixture.h"
#include "render/font_atlas.h"
#include "render/gl.h"
#include "render/glyph_scan.h"
#include "render/offscreen_context.h"
#include "render/renderer.h"
#include "render/scene_collector.h"

using namespace bf;
using namespace bf::test;

namespace {

constexpr int kW = 540, kH = 960;
constexpr double kFrameMs = 1000.0 / 60.0;

struct Gpu {
  OffscreenContext gl;
  Renderer renderer;
  FontAtlas font;
  bool ok = false;
  Gpu() {
    std::string error;
    ok = gl.Create(kW, kH, &error) && renderer.Init(&error);
    if (!ok) return;
    BuildGameFontAtlas(font, std::string(BF_SOURCE_DIR) + "/assets");
    renderer.SetFontAtlas(&font);
  }
};

Gpu& SharedGpu() {
  static Gpu gpu;
  return gpu;
}

void BM_Frame(benchmark::State& state) {
  Gpu& gpu = SharedGpu();
  if (!gpu.ok) {
    state.SkipWithError("no offscreen OpenGL ES 3 context");
    return;
  }
  Screen::SetSize(kW, kH);
  World world;
  World::SetCurrent(&world);
  BuildLevel(world, static_cast<int>(state.range(0)));
  SceneCollector collector(&gpu.font);
  FrameData frame;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  // Warm up: pools, lists and GL buffers reach their size.
  for (int i = 0; i < 30; ++i) {
    world.Step(1.0f / 60);
    collector.Collect(world, kW, kH, frame);
    gpu.gl.Bind();
    gpu.renderer.Render(frame);
    glFinish();
  }
  double step = 0, collect = 0, submit = 0, inDraws = 0, gpuMs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    world.Step(1.0f / 60);
    auto t1 = Clock::now();
    collector.Collect(world, kW, kH, frame);
    auto t2 = Clock::now();
    gpu.gl.Bind();
    gpu.renderer.Render(frame);
    auto t3 = Clock::now();
    state.PauseTiming();
    glFinish();
    auto t4 = Clock::now();
    state.ResumeTiming();
    step += ms(t1 - t0);
    collect += ms(t2 - t1);
    submit += ms(t3 - t2);
    inDraws += gpu.renderer.stats().drawCallMs;
    gpuMs += ms(t4 - t3);
  }
  const double n = static_cast<double>(state.iterations());
  const RenderStats& s = gpu.renderer.stats();
  state.counters["soldiers"] = static_cast<double>(state.range(0));
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["instances"] = s.instances;
  state.counters["quads"] = s.quads;
  state.counters["step_ms"] = step / n;
  state.counters["collect_ms"] = collect / n;
  // Inside the draw calls llvmpipe runs the vertex shaders on this thread; a GPU driver only
  // queues them. Our own submission is the rest: instance upload, state, the calls themselves.
  state.counters["submit_ms"] = (submit - inDraws) / n;
  state.counters["llvmpipe_draw_ms"] = inDraws / n;
  state.counters["cpu_ms"] = (step + collect + submit - inDraws) / n;
  state.counters["frame_share"] = (step + collect + submit - inDraws) / n / kFrameMs;  // of a 60 Hz frame
  state.counters["gpu_ms"] = gpuMs / n;
  World::SetCurrent(nullptr);
}
BENCHMARK(BM_Frame)->Arg(4)->Arg(200)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
