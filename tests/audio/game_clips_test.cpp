// The clips the game makes in code: as long as the table says at any rate, loud enough and never
// clipping, starting and ending on silence (no click), loops that join without a step, and the
// same samples every time.
#include "audio/GameClips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace bf;

namespace {

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += (s[i] / 32768.0) * (s[i] / 32768.0);
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

TEST(GameClips, EachClipIsAsLongAsItsTableSaysLoudEnoughAndEndsWithoutAClick) {
  ASSERT_GE(GameClips().size(), 12u);
  for (const GameClip& c : GameClips()) {
    SCOPED_TRACE(std::string(c.name));
    for (int rate : {22050, 44100}) {
      std::vector<int16_t> s;
      ASSERT_TRUE(SynthesiseGameClip(c.name, rate, s));
      ASSERT_EQ(s.size(), static_cast<size_t>(std::lround(c.seconds * static_cast<float>(rate)))) << rate;
      int peak = 0;
      for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
      EXPECT_GT(peak, 0.5 * 32767) << rate;
      EXPECT_LT(peak, 32767) << "headroom, not clipped";
      const double rms = Rms(s, 0, s.size());
      EXPECT_GT(20 * std::log10(rms), -30.0) << "heard over the music";
      EXPECT_LT(20 * std::log10(rms), -10.0) << "no clip shouts over the others";
      if (c.loop) {
        // The last sample leads into the first as any two neighbours do.
        EXPECT_LT(std::abs(s.back() - s.front()), peak / 20) << rate;
      } else {
        EXPECT_EQ(s.front(), 0);
        EXPECT_EQ(s.back(), 0);
        // It has died away by its end instead of being cut off there: its last 30 ms are at least
        // 25 dB under the whole.
        const size_t tail = static_cast<size_t>(rate) * 3 / 100;
        EXPECT_LT(20 * std::log10(Rms(s, s.size() - tail, s.size()) / rms), -25.0) << rate;
      }
    }
  }
}

TEST(GameClips, TheSameNameGivesTheSameSamplesAndAnUnknownOneNone) {
  std::vector<int16_t> a, b;
  ASSERT_TRUE(SynthesiseGameClip("axeHit2", 44100, a));
  ASSERT_TRUE(SynthesiseGameClip("axeHit2", 44100, b));
  EXPECT_EQ(a, b);
  std::vector<int16_t> other;
  ASSERT_TRUE(SynthesiseGameClip("axeHit1", 44100, other));
  EXPECT_NE(a, other) << "the variants differ";
  std::vector<int16_t> none{1, 2};
  EXPECT_FALSE(SynthesiseGameClip("fanfare", 44100, none));
  EXPECT_EQ(none, (std::vector<int16_t>{1, 2}));
  EXPECT_EQ(FindGameClip("fanfare"), nullptr);
  ASSERT_NE(FindGameClip("bgMusic"), nullptr);
  EXPECT_TRUE(FindGameClip("bgMusic")->loop);
}

}  // namespace
