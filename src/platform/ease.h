// Easing curves for tweens: the classic Penner set. Every curve maps 0 to 0 and 1 to 1 exactly;
// Back and Elastic overshoot in between.
#pragma once

#include <cstdint>
#include <string_view>

namespace bf {

enum class Ease : std::uint8_t {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
};

inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// The eased fraction for t in [0, 1].
float Evaluate(Ease ease, float t);

// "OutBack" and so on.
const char* EaseName(Ease ease);
// Reads a name the way scene data writes it: case, '-', '_' and spaces are ignored, so "out-back",
// "OutBack" and "outback" all read as OutBack. False (ease untouched) for an unknown name.
bool ParseEase(std::string_view name, Ease* ease);

}  // namespace bf
