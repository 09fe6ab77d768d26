#include "platform/web/web_haptics.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

// The EM_JS bodies are JavaScript, which clang-format would mangle.
// clang-format off
EM_JS(int, bf_can_vibrate, (),
      { return typeof navigator !== "undefined" && typeof navigator.vibrate === "function"; });

EM_JS(void, bf_vibrate, (int ms), {
  try {
    navigator.vibrate(ms);
  } catch (e) {
  }
});
// clang-format on

namespace bf {

namespace {

// Pulse lengths in milliseconds: short enough to feel like a tap, not a buzz.
int PulseMs(HapticImpact impact) {
  switch (impact) {
    case HapticImpact::Light:
      return 10;
    case HapticImpact::Medium:
      return 20;
    case HapticImpact::Heavy:
      return 40;
  }
  return 10;
}

}  // namespace

bool WebHaptics::Supported() { return bf_can_vibrate() != 0; }

void WebHaptics::Impact(HapticImpact impact) {
  LocalHaptics::Impact(impact);
  if (Supported()) bf_vibrate(PulseMs(impact));
}

}  // namespace bf
