// Static helpers every subsystem leans on: delayed calls, compact number text, shuffling and
// linear remapping.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/random.h"
#include "platform/scene/world.h"

namespace bf {

// Separators for number texts. The game starts with the invariant ones; a front end may set the
// player's own.
struct NumberCulture {
  std::string decimalSeparator = ".";
  std::string groupSeparator = ",";
};

class Helper {
 public:
  // Calls callback once after delay seconds (real seconds when ignoreTimescale), unless host's
  // object is deactivated or destroyed first.
  static RoutineHandle Wait(Component* host, float delay, std::function<void()> callback, bool ignoreTimescale = false);

  // 1240 -> "1.2k", 12340 -> "12.34k", 2500000 -> "2.5M", 999 -> "999", -5000 -> "-5,000".
  static std::string FormatNumber(long long num);
  static NumberCulture& Culture();

  // Shuffles in place from startFrom on; items before it stay where they are.
  template <class T>
  static void Reshuffle(std::span<T> items, int startFrom) {
    const int count = static_cast<int>(items.size());
    for (int i = startFrom < 0 ? 0 : startFrom; i < count; ++i) {
      int j = GlobalRandom().Range(i, count);
      using std::swap;
      swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
    }
  }
  template <class T>
  static void Reshuffle(std::vector<T>& list, int startFrom) {
    Reshuffle(std::span<T>(list), startFrom);
  }

  // (value - from1) / (to1 - from1) * (to2 - from2) + from2, unclamped, in single precision.
  static float Remap(float value, float from1, float to1, float from2, float to2) {
    return (value - from1) / (to1 - from1) * (to2 - from2) + from2;
  }
};

}  // namespace bf
