/*
 * Checks a curve path built from anchors: looking up points and directions by fraction or
 * distance, how evenly its vertices lie, loading it from JSON and placing it in the world. Each
 * test builds its own paths, so nothing carries over between them. Vectors are compared per
 * component with a tolerance, because lengths and points are computed numerically. The scene-data
 * test depends on its order: parse, copy through ToJson, place, then feed malformed input.
 */
#include "platform/animation/bezier_path.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace bf {
namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(BezierPath, FractionsAndDistancesAreHeldInsideThePath) {
  BezierPath line({{0, 0, 0}, {10, 0, 0}});
  EXPECT_NEAR(line.length(), 10.0f, 1e-3f);
  struct Case {
    float t;
    Vector3 expected;
  };
  for (const Case& c : {Case{-0.5f, {0, 0, 0}}, Case{0.0f, {0, 0, 0}}, Case{0.25f, {2.5f, 0, 0}},
                        Case{1.0f, {10, 0, 0}}, Case{1.5f, {10, 0, 0}}, Case{7.0f, {10, 0, 0}}}) {
    SCOPED_TRACE(c.t);
    ExpectNear(line.GetPointAtFraction(c.t), c.expected);
    // The line is 10 long, so fraction t and distance t * 10 name the same point: 0.25 and 2.5
    // both give x = 2.5, while 7.0 and 70 both stop at the far end.
    ExpectNear(line.GetPointAtDistance(c.t * 10.0f), c.expected);
  }
  ExpectNear(line.GetDirectionAtFraction(2.0f), {1, 0, 0});
}

TEST(BezierPath, VerticesAreEvenlySpacedAlongACurve) {
  BezierPath path;
  path.SetSpacing(0.5f);
  // Handles are offsets from their anchor. The last one's (0, 0, 5) lies on the arriving side, so
  // the curve comes down from z = 2 to z = -3 and ends heading along -z.
  path.SetAnchors({{{0, 0, 0}, std::nullopt, Vector3{0, 0, 6}},
                   {{10, 0, 4}, std::nullopt, std::nullopt},
                   {{20, 0, -3}, Vector3{0, 0, 5}, std::nullopt}});
  const std::vector<Vector3>& v = path.vertices();
  ASSERT_GT(v.size(), 20u);
  ExpectNear(v.front(), {0, 0, 0});
  ExpectNear(v.back(), {20, 0, -3});
  // n vertices bound n - 1 intervals. The requested 0.5 is only approximate, since a whole number
  // of equal steps has to fill the length.
  float step = path.length() / static_cast<float>(v.size() - 1);
  EXPECT_NEAR(step, 0.5f, 0.05f);
  float chords = 0.0f;
  for (size_t i = 1; i < v.size(); ++i) {
    float d = Vector3::Distance(v[i - 1], v[i]);
    EXPECT_NEAR(d, step, step * 0.02f) << "vertex " << i;
    chords += d;
  }
  EXPECT_NEAR(chords, path.length(), path.length() * 0.005f);
  // The curve passes through its anchors and keeps its handles' heading there.
  ExpectNear(path.GetDirectionAtDistance(0.0f), {0, 0, 1});
  ExpectNear(path.GetDirectionAtFraction(1.0f), {0, 0, -1});
  bool throughMiddle = false;
  for (int i = 0; i <= 1000; ++i)
    throughMiddle = throughMiddle || Vector3::Distance(path.GetPointAtFraction(i / 1000.0f), {10, 0, 4}) < 0.05f;
  EXPECT_TRUE(throughMiddle);
}

TEST(BezierPath, SceneDataAndPlacement) {
  auto j = nlohmann::json::parse(R"({"points": [[0, 0, 0], {"position": [5, 0, 0], "out": [1, 0, 0]}, [10, 0, 0]],
                                     "spacing": 2})");
  BezierPath path;
  std::string error;
  ASSERT_TRUE(BezierPath::FromJson(j, path, error)) << error;
  EXPECT_EQ(path.segmentCount(), 2);
  // 10 units at spacing 2 make five intervals, hence six vertices.
  EXPECT_EQ(path.vertices().size(), 6u);
  BezierPath copy;
  ASSERT_TRUE(BezierPath::FromJson(path.ToJson(), copy, error)) << error;
  EXPECT_EQ(copy.ToJson(), path.ToJson());

  // World placement: turned a quarter about y and moved, the local +x line runs along world -z.
  float length = path.length();
  path.SetTransform({1, 2, 3}, Quaternion::Euler(0, 90, 0));
  EXPECT_NEAR(path.length(), length, 1e-3f);
  ExpectNear(path.GetPointAtFraction(0.0f), {1, 2, 3});
  ExpectNear(path.GetPointAtFraction(1.0f), {1, 2, -7});
  ExpectNear(path.vertices().back(), {1, 2, -7});

  struct Bad {
    const char* json;
    const char* where;
  };
  for (const Bad& b : {Bad{R"({"points": [[0, 0]]})", "/points/0"},
                       Bad{R"({"points": [[0, 0, 0], {"in": [1, 0, 0]}]})", "/points/1/position"},
                       Bad{R"({"points": [{"position": [0, 0, 0], "handle": [1, 0, 0]}]})", "/points/0/handle"},
                       Bad{R"({"points": [], "spacing": 0})", "/spacing"}, Bad{R"({"point": []})", "/points"}}) {
    SCOPED_TRACE(b.json);
    BezierPath untouched({{0, 0, 0}, {1, 0, 0}});
    EXPECT_FALSE(BezierPath::FromJson(nlohmann::json::parse(b.json), untouched, error));
    // rfind with start 0 matches only at the front, so the message must begin with the JSON
    // pointer of the faulty value.
    EXPECT_EQ(error.rfind(b.where, 0), 0u) << error;
    // A failed load must leave the output path as it was, here still 1 long.
    EXPECT_NEAR(untouched.length(), 1.0f, 1e-4f);
  }
}

}  // namespace
}  // namespace bf
