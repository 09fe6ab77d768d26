#include "platform/base/math.h"

#include <gtest/gtest.h>

using namespace bf;

static void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Math, EulerAppliesZThenXThenYInALeftHandedWorld) {
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
  ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down());
  ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
  // z first, then x: the right axis rolled up, then pitched about x, stays up-ish rotated toward -z.
  Quaternion q = Quaternion::Euler(90, 0, 90);
  ExpectNear(q * Vector3::right(), Quaternion::Euler(90, 0, 0) * Vector3::up());
}

TEST(Math, EulerAnglesRoundTrip) {
  const Vector3 cases[] = {{0, 0, 0}, {42, 0, 0}, {10, 20, 30}, {0, 180, 0}, {350, 90, 5}, {300, 45, 270}};
  for (const Vector3& e : cases) {
    Quaternion q = Quaternion::Euler(e);
    Quaternion back = Quaternion::Euler(q.EulerAngles());
    EXPECT_NEAR(Quaternion::Angle(q, back), 0.0f, 0.05f) << e.x << "," << e.y << "," << e.z;
  }
  ExpectNear(Quaternion::Euler(42, 0, 0).EulerAngles(), {42, 0, 0}, 1e-3f);
}

TEST(Math, LookRotationFacesForwardWithUpKept) {
  Vector3 dir = Vector3(1, 0, 1).Normalized();
  Quaternion q = Quaternion::LookRotation(dir);
  ExpectNear(q * Vector3::forward(), dir);
  ExpectNear(q * Vector3::up(), Vector3::up());
  EXPECT_NEAR(q.EulerAngles().y, 45.0f, 1e-3f);
}

TEST(Math, SmoothingStepsCloseTheDocumentedShareOfTheGap) {
  const float dt = 1.0f / 60.0f;
  // From rest: about 48 % per frame at 0.02 s and about 15 % at 0.05 s.
  Vector3 a = Vector3::SmoothStepFromRest({1, 0, 0}, {0, 0, 0}, 0.02f, dt);
  EXPECT_NEAR(1.0f - a.x, 0.48f, 0.01f);
  Vector3 b = Vector3::SmoothStepFromRest({1, 0, 0}, {0, 0, 0}, 0.05f, dt);
  EXPECT_NEAR(1.0f - b.x, 0.15f, 0.01f);
  // With a kept velocity the move never passes the target and ends there with zero velocity.
  Vector3 pos{10, 0, 0}, vel{};
  for (int i = 0; i < 600; ++i) {
    pos = Vector3::SmoothDamp(pos, Vector3::zero(), vel, 0.2f, dt);
    ASSERT_GE(pos.x, 0.0f);
  }
  EXPECT_NEAR(pos.x, 0.0f, 1e-3f);
}
