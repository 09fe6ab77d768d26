// Easing curves for tweens: the classic Penner set. Every curve maps 0 to 0 and 1 to 1 exactly;
// Back and Elastic overshoot in between.
#pragma once

#include <cstdint>
#include <string_view>

namespace bf {

enum class Ease : std::uint8_t {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InElastic,
  OutElastic,
  InOutElastic,
  InBack,
  OutBack,
  InOutBack,
  InBounce,
  OutBounce,
  InOutBounce,
};

inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// The eased fraction for t in [0, 1]. Inline for the plain curves, as tweens call it for every
// value on every frame.
inline float Evaluate(Ease ease, float t);

// "OutBack" and so on.
const char* EaseName(Ease ease);
// Reads a name the way scene data writes it: case, '-', '_' and spaces are ignored, so "out-back",
// "OutBack" and "outback" all read as OutBack. False (ease untouched) for an unknown name.
bool ParseEase(std::string_view name, Ease* ease);

// ---- implementation ----

namespace ease_detail {
// The curves that need sines, roots, powers or branches: out of line.
float Curve(Ease ease, float t);
}  // namespace ease_detail

inline float Evaluate(Ease ease, float t) {
  // The curves here are exact at 0 and 1 as they stand; Curve pins the ends of the others, so a
  // finished tween lands on its end value. The clamp compiles to min/max, not branches.
  t = t > 0.0f ? t : 0.0f;
  t = t < 1.0f ? t : 1.0f;
  float u;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.0f - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      u = 1.0f - t;
      return 1.0f - u * u * u;
    case Ease::InQuart:
      return t * t * t * t;
    case Ease::OutQuart:
      u = 1.0f - t;
      return 1.0f - u * u * u * u;
    case Ease::InQuint:
      return t * t * t * t * t;
    case Ease::OutQuint:
      u = 1.0f - t;
      return 1.0f - u * u * u * u * u;
    default:
      return ease_detail::Curve(ease, t);
  }
}

}  // namespace bf
