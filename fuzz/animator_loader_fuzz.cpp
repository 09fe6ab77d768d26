// Fuzzes the animator loader: any text must load or be refused with errors that name the file,
// never crash. A controller that loads is then played: every parameter is pushed about, every
// state is jumped to and the layers are stepped with short, long and zero steps, events and hooks
// going to sinks that check what they are given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/base/log.h"

namespace {

constexpr std::string_view kSource = "animators/fuzz.json";

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bf;
  static const bool quiet = [] {
    SetLogSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  AnimatorLoadResult result = ParseAnimatorController(text, kSource);
  // Every refusal says which file it is about.
  for (const std::string& e : result.errors) Check(e.rfind(std::string(kSource) + ": ", 0) == 0);
  Check(result.errors.empty() == (result.controller != nullptr));
  if (!result.controller) return 0;

  const AnimatorController& c = *result.controller;
  AnimatorPlayback playback(result.controller);
  int events = 0;
  playback.SetEventSink([&events](std::string_view name, const AnimEventArg&) {
    Check(!name.empty());
    ++events;
  });
  playback.SetHookSink([&c](std::string_view, std::string_view, int layer, AnimHookPhase) {
    Check(layer >= 0 && static_cast<size_t>(layer) < c.layers.size());
  });

  const float steps[] = {1.0f / 60.0f, 0.0f, 0.5f, 3.0f, 1.0f / 60.0f};
  for (int round = 0; round < 2; ++round) {
    for (const AnimParameterDef& p : c.parameters) {
      switch (p.type) {
        case AnimParamType::Bool:
          playback.SetBool(p.name, round == 0);
          break;
        case AnimParamType::Float:
          playback.SetFloat(p.name, round == 0 ? 1e9f : -1e9f);
          break;
        case AnimParamType::Int:
          playback.SetInteger(p.name, round == 0 ? 2147483647 : -2147483647 - 1);
          break;
        case AnimParamType::Trigger:
          playback.SetTrigger(p.name);
          break;
      }
    }
    for (float dt : steps) {
      playback.Update(dt);
      for (int layer = 0; layer < playback.layerCount(); ++layer) {
        AnimStateInfo info = playback.GetCurrentStateInfo(layer);
        Check(info.valid());
        (void)playback.IsPlaying(layer);
        (void)playback.GetTransitionBlend(layer);
      }
    }
    for (int layer = 0; layer < playback.layerCount(); ++layer) {
      playback.SetLayerWeight(layer, round == 0 ? 0.5f : 2.0f);
      const auto& states = c.layers[static_cast<size_t>(layer)].states;
      for (size_t s = 0; s < states.size() && s < 16; ++s) {
        Check(playback.Play(static_cast<int>(s), layer, round == 0 ? 0.0f : 0.99f));
        playback.Update(1.0f / 30.0f);
      }
    }
    playback.SetSpeed(round == 0 ? 4.0f : 0.0f);
  }
  playback.Reset();
  playback.Update(1.0f / 60.0f);
  return 0;
}
