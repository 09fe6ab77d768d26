/*
 * Computes easing curves and converts between curves and their names. The inline Evaluate clamps
 * its input and sends the costlier curves to Curve, which repeats the simple ones so that it
 * covers the whole enum. EaseName and ParseEase share one name table indexed by the enum's value.
 */
#include "platform/base/ease.h"

#include <cctype>
#include <cmath>

namespace bf {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;

float Pow2(float x) { return std::exp2(x); }

// Four parabolas of equal steepness, each shifted to meet its neighbour at 1. At t = 2/2.75 the
// second arc gives 7.5625 * (0.5/2.75)^2 + 0.75 = 1, and the third starts from the same height.
// The later arcs dip only to 0.75, 0.9375 and 0.984375.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// Must stay in the order of the Ease enum: the index is cast to and from the enum, so a misplaced
// entry would select another curve.
constexpr const char* kNames[kEaseCount] = {
    "Linear",       "InSine",     "OutSine",   "InOutSine", "InQuad",     "OutQuad",   "InOutQuad",   "InCubic",
    "OutCubic",     "InOutCubic", "InQuart",   "OutQuart",  "InOutQuart", "InQuint",   "OutQuint",    "InOutQuint",
    "InExpo",       "OutExpo",    "InOutExpo", "InCirc",    "OutCirc",    "InOutCirc", "InElastic",   "OutElastic",
    "InOutElastic", "InBack",     "OutBack",   "InOutBack", "InBounce",   "OutBounce", "InOutBounce",
};

}  // namespace

float ease_detail::Curve(Ease ease, float t) {
  // Some formulas miss their ends: InExpo would give 2^-10, about 0.001, at 0. Returning early
  // also keeps the square roots of the Circ curves away from negative arguments.
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1.0f - std::cos(t * kPi * 0.5f);
    case Ease::OutSine:
      return std::sin(t * kPi * 0.5f);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1.0f) * 0.5f;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.0f - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2.0f * t * t : 1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t) * 0.5f;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      // The second half is the first mirrored: u falls from 1 to 0 as t goes from 0.5 to 1. Both
      // halves give 0.5 at the middle, and t = 0.75 gives u = 0.5 and 1 - 0.125 * 0.5 = 0.9375.
      float u = 2.0f - 2.0f * t;
      return 1.0f - u * u * u * 0.5f;
    }
    case Ease::InQuart:
      return t * t * t * t;
    case Ease::OutQuart: {
      float u = 1.0f - t;
      return 1.0f - u * u * u * u;
    }
    case Ease::InOutQuart: {
      if (t < 0.5f) return 8.0f * t * t * t * t;
      float u = 2.0f - 2.0f * t;
      return 1.0f - u * u * u * u * 0.5f;
    }
    case Ease::InQuint:
      return t * t * t * t * t;
    case Ease::OutQuint: {
      float u = 1.0f - t;
      return 1.0f - u * u * u * u * u;
    }
    case Ease::InOutQuint: {
      if (t < 0.5f) return 16.0f * t * t * t * t * t;
      float u = 2.0f - 2.0f * t;
      return 1.0f - u * u * u * u * u * 0.5f;
    }
    case Ease::InExpo:
      return Pow2(10.0f * t - 10.0f);
    case Ease::OutExpo:
      return 1.0f - Pow2(-10.0f * t);
    case Ease::InOutExpo:
      return t < 0.5f ? Pow2(20.0f * t - 10.0f) * 0.5f : (2.0f - Pow2(10.0f - 20.0f * t)) * 0.5f;
    case Ease::InCirc:
      return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc:
      return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::InOutCirc: {
      if (t < 0.5f) return (1.0f - std::sqrt(1.0f - 4.0f * t * t)) * 0.5f;
      float u = 2.0f - 2.0f * t;
      return (std::sqrt(1.0f - u * u) + 1.0f) * 0.5f;
    }
    case Ease::InElastic: {
      constexpr float c = 2.0f * kPi / 3.0f;
      return -Pow2(10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * c);
    }
    case Ease::OutElastic: {
      constexpr float c = 2.0f * kPi / 3.0f;
      return Pow2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * c) + 1.0f;
    }
    case Ease::InOutElastic: {
      constexpr float c = 2.0f * kPi / 4.5f;
      float s = std::sin((20.0f * t - 11.125f) * c);
      return t < 0.5f ? -Pow2(20.0f * t - 10.0f) * s * 0.5f : Pow2(10.0f - 20.0f * t) * s * 0.5f + 1.0f;
    }
    case Ease::InBack:
      // Negative until t reaches kBack / (kBack + 1), about 0.63, which is the pull back before
      // the move.
      return t * t * ((kBack + 1.0f) * t - kBack);
    case Ease::OutBack: {
      float u = t - 1.0f;
      return 1.0f + u * u * ((kBack + 1.0f) * u + kBack);
    }
    case Ease::InOutBack: {
      constexpr float c = kBack * 1.525f;
      if (t < 0.5f) return (2.0f * t) * (2.0f * t) * ((c + 1.0f) * 2.0f * t - c) * 0.5f;
      float u = 2.0f * t - 2.0f;
      return (u * u * ((c + 1.0f) * u + c) + 2.0f) * 0.5f;
    }
    case Ease::InBounce:
      return 1.0f - OutBounce(1.0f - t);
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::InOutBounce:
      // Each half runs OutBounce over its full range at half height, the first one reversed. For t
      // = 0.25, OutBounce(0.5) is 0.765625, so the result is about 0.117.
      return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) * 0.5f : (1.0f + OutBounce(2.0f * t - 1.0f)) * 0.5f;
  }
  // Reached only by a value outside the enum, which then eases linearly.
  return t;
}

const char* EaseName(Ease ease) {
  int i = static_cast<int>(ease);
  return i >= 0 && i < kEaseCount ? kNames[i] : "Linear";
}

bool ParseEase(std::string_view name, Ease* ease) {
  char buf[32];
  std::size_t n = 0;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    // Separators don't count towards the limit, and a name that overflows the buffer is longer
    // than any table entry.
    if (n == sizeof(buf)) return false;
    buf[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (int i = 0; i < kEaseCount; ++i) {
    const char* k = kNames[i];
    std::size_t j = 0;
    while (j < n && k[j] != '\0' && std::tolower(static_cast<unsigned char>(k[j])) == buf[j]) ++j;
    // Both strings must end together, so a prefix such as "out" matches nothing, and neither does
    // an empty name.
    if (j == n && k[j] == '\0') {
      *ease = static_cast<Ease>(i);
      return true;
    }
  }
  return false;
}

}  // namespace bf
