// The game's random generator: xorshift128 over 32-bit integers, so a seed gives the same
// sequence on every compiler and platform (no standard-library distributions involved).
#pragma once

#include <cstdint>

#include "platform/base/math.h"

namespace bf {

class Random {
 public:
  // The whole generator state; save it to make a pass repeatable and restore it afterwards.
  struct State {
    std::uint32_t s[4] = {};
    bool operator==(const State&) const = default;
  };

  Random() { InitState(0); }
  explicit Random(int seed) { InitState(seed); }

  void InitState(int seed);
  State GetState() const { return state_; }
  void SetState(const State& state);

  // Uniform in [minInclusive, maxExclusive); min when max <= min.
  int Range(int minInclusive, int maxExclusive);
  // Uniform in [minInclusive, maxInclusive], both ends reachable.
  float Range(float minInclusive, float maxInclusive);
  // Uniform in [0, 1], both ends reachable.
  float Value();
  // Uniform in the ball of radius 1.
  Vector3 InsideUnitSphere();
  // Uniform on the sphere of radius 1.
  Vector3 OnUnitSphere();

  std::uint32_t NextUInt();

 private:
  State state_;
};

// The generator the game draws from. It starts seeded with 0; front ends reseed it at start-up
// (from the clock, or from --seed for repeatable runs).
Random& GlobalRandom();

}  // namespace bf
