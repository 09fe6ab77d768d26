/*
 * Checks that a seeded random generator repeats itself exactly and that its draws keep to their
 * ranges and spread evenly. Sequence tests compare long mixed runs from equal, different or
 * restored states. Distribution tests draw 20000 times from a fixed seed, so a result near a
 * tolerance cannot pass on one run and fail on the next.
 */
#include "platform/base/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace bf {
namespace {

// A mixed run of every kind of draw, so a test compares whole sequences.
std::vector<float> Draws(Random& r, int n) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(static_cast<float>(r.Range(0, 100)));
    out.push_back(r.Range(-0.4f, 0.4f));
    out.push_back(r.Value());
    const Vector3 p = r.InsideUnitSphere();
    // Each round adds six floats, three of them from this point, so 50 rounds compare 300 values.
    out.insert(out.end(), {p.x, p.y, p.z});
  }
  return out;
}

TEST(RandomTest, SameSeedSameSequence) {
  Random a(42), b(7);
  b.InitState(42);
  EXPECT_EQ(Draws(a, 50), Draws(b, 50));
  Random c(43);
  EXPECT_NE(Draws(a, 5), Draws(c, 5));
}

TEST(RandomTest, OutputIsPinned) {
  // Fixed integers, so every compiler and platform must agree with this one.
  Random r(0);
  const std::uint32_t expected[] = {2407135599u, 70998536u, 3162094942u, 2962270859u};
  for (std::uint32_t e : expected) EXPECT_EQ(r.NextUInt(), e);
  Random s(12345);
  EXPECT_EQ(s.Range(0, 1000), 271);
}

TEST(RandomTest, RestoredStateContinuesIdentically) {
  Random& r = GlobalRandom();
  // The global generator is shared, so seeding it first makes the run independent of earlier
  // draws.
  r.InitState(99);
  Draws(r, 3);
  const Random::State saved = r.GetState();
  // A copy carries its own state, so reseeding r below leaves it at the saved point.
  Random untouched = r;

  r.InitState(0);  // a repeatable pass in between
  const auto pass1 = Draws(r, 10);
  r.InitState(0);
  EXPECT_EQ(Draws(r, 10), pass1);

  r.SetState(saved);
  EXPECT_EQ(r.GetState(), saved);
  EXPECT_EQ(Draws(r, 20), Draws(untouched, 20));
}

TEST(RandomTest, IntegerRangeExcludesTheTop) {
  struct Case {
    int min, max;
  };
  for (const Case c : {Case{0, 100}, Case{-5, 5}, Case{0, 3}, Case{7, 8}}) {
    Random r(1);
    std::vector<int> hits(static_cast<std::size_t>(c.max - c.min), 0);
    for (int i = 0; i < 20000; ++i) {
      const int v = r.Range(c.min, c.max);
      ASSERT_GE(v, c.min);
      ASSERT_LT(v, c.max);
      // The asserts above leave the test on a bad value, keeping this index in bounds; for -5..5,
      // v = -5 lands in slot 0 and 4 in slot 9.
      ++hits[static_cast<std::size_t>(v - c.min)];
    }
    // Uniform: every value within 25% of its share.
    const double share = 20000.0 / static_cast<double>(hits.size());
    for (int h : hits) EXPECT_NEAR(h, share, share * 0.25) << c.min << ".." << c.max;
  }
  Random r(2);
  // An empty or reversed range gives back its first argument.
  EXPECT_EQ(r.Range(3, 3), 3);
  EXPECT_EQ(r.Range(5, 2), 5);
  for (int i = 0; i < 1000; ++i) {
    const int v = r.Range(INT_MIN, INT_MAX);  // the widest span must not overflow
    ASSERT_LT(v, INT_MAX);
  }
}

TEST(RandomTest, FloatRangeAndValueStayInsideTheClosedRange) {
  Random r(3);
  float lo = 1.0f, hi = 0.0f;
  for (int i = 0; i < 20000; ++i) {
    const float v = r.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    const float p = r.Range(-0.4f, 0.4f);
    ASSERT_GE(p, -0.4f);
    ASSERT_LE(p, 0.4f);
  }
  EXPECT_LT(lo, 0.001f);
  EXPECT_GT(hi, 0.999f);
  EXPECT_EQ(r.Range(2.5f, 2.5f), 2.5f);
}

TEST(RandomTest, SpherePointsAreUniformInTheBallAndOnTheSphere) {
  Random r(4);
  const int n = 20000;
  int innerHalf = 0;
  Vector3 sum;
  for (int i = 0; i < n; ++i) {
    const Vector3 p = r.InsideUnitSphere();
    ASSERT_LE(p.SqrMagnitude(), 1.0f);
    // With n = 20000 about 2500 points should land here, give or take 250.
    if (p.Magnitude() < 0.5f) ++innerHalf;
    sum += p;
    EXPECT_NEAR(r.OnUnitSphere().Magnitude(), 1.0f, 1e-5f);
  }
  // A uniform ball holds 1/8 of its points inside half the radius.
  EXPECT_NEAR(innerHalf, n / 8, n / 80);
  EXPECT_LT((sum / static_cast<float>(n)).Magnitude(), 0.02f);
}

}  // namespace
}  // namespace bf
