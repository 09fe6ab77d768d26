#include "platform/base/random.h"

namespace bf {

void Random::InitState(int seed) {
  // Each word is a hashed step of a Weyl sequence, so nearby seeds give unrelated states from the
  // first draw on. The hash is a bijection that maps only 0 to 0, and at most one step is 0, so the
  // state is never all zero (which xorshift could not leave).
  std::uint32_t x = static_cast<std::uint32_t>(seed);
  for (std::uint32_t& word : state_.s) {
    x += 0x9E3779B9u;
    std::uint32_t z = x;
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    word = z ^ (z >> 16);
  }
}

void Random::SetState(const State& state) {
  state_ = state;
  if (state_ == State{}) InitState(0);  // a zeroed state would only ever produce 0
}

std::uint32_t Random::NextUInt() {
  std::uint32_t t = state_.s[0];
  const std::uint32_t s = state_.s[3];
  state_.s[0] = state_.s[1];
  state_.s[1] = state_.s[2];
  state_.s[2] = s;
  t ^= t << 11;
  t ^= t >> 8;
  state_.s[3] = t ^ s ^ (s >> 19);
  return state_.s[3];
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
  const std::uint64_t offset = (static_cast<std::uint64_t>(NextUInt()) * span) >> 32;
  return static_cast<int>(minInclusive + static_cast<std::int64_t>(offset));
}

float Random::Value() {
  // 23 random bits over 2^23 - 1, so both 0 and 1 come out; the conversion is exact.
  return static_cast<float>(NextUInt() >> 9) / 8388607.0f;
}

float Random::Range(float minInclusive, float maxInclusive) {
  const float t = Value();
  const float v = minInclusive * (1.0f - t) + maxInclusive * t;
  // Rounding must not step outside the range.
  const float lo = minInclusive < maxInclusive ? minInclusive : maxInclusive;
  const float hi = minInclusive < maxInclusive ? maxInclusive : minInclusive;
  return Mathf::Clamp(v, lo, hi);
}

Vector3 Random::InsideUnitSphere() {
  for (;;) {
    const Vector3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (p.SqrMagnitude() <= 1.0f) return p;
  }
}

Vector3 Random::OnUnitSphere() {
  for (;;) {
    const Vector3 p = InsideUnitSphere();
    const float sq = p.SqrMagnitude();
    if (sq > 1e-6f) return p / std::sqrt(sq);
  }
}

Random& GlobalRandom() {
  static Random instance;
  return instance;
}

}  // namespace bf
