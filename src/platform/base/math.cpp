/*
 * Implements the scalar, vector, quaternion and colour operations that are too long for the
 * header. Everything here works on values passed in and keeps no state; the smoothing functions
 * leave the velocity with the caller, who must pass the same variable on each step. Degenerate
 * input such as a zero-length axis or direction is mostly caught early and answered with zero or
 * identity, so that no division by zero follows. The quaternion code rests on a few shared steps:
 * axis-angle construction, normalisation and the unclamped slerp.
 */
#include "platform/base/math.h"

namespace bf {

// Returns target itself once within reach, so repeated calls settle on it exactly: from 9 towards
// 10 by 3 gives 10. A negative maxDelta moves away from the target.
float Mathf::MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

// Folds a sawtooth of twice the length into a triangle wave: t = 4 with length 3 gives 3 - |4 - 3|
// = 2.
float Mathf::PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}

// The shortest signed turn, above -180 and up to 180. From 350 to 10 the difference -340 repeats
// to 20; from 10 to 350 it is 340, which becomes -20.
float Mathf::DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

// The result is not wrapped: halfway from 350 to 10 is 360.
float Mathf::LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

bool Mathf::Approximately(float a, float b) {
  // The tolerance is relative, a millionth of the larger value. The tiny floor lets two zeros
  // compare equal, since 0 < 0 would fail.
  return std::fabs(b - a) < Max(1e-6f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

// The polynomial stands in for e^x, so k is close to e^-x: dt of half the smoothTime gives x = 1
// and k of about 0.368. A zero dt gives k = 1, no decay.
float Mathf::SmoothFactor(float smoothTime, float dt, float* xOut) {
  smoothTime = Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  if (xOut) *xOut = x;
  return 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
}

// One step of a critically damped spring. The caller keeps velocity between calls, starting from 0
// for a move from rest.
float Mathf::SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
  smoothTime = Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float k = SmoothFactor(smoothTime, dt);
  float change = current - target;
  float originalTo = target;
  // Limiting the distance still to cover to maxSpeed * smoothTime is what limits the speed. The
  // default infinite speed leaves the change as it is.
  float maxChange = maxSpeed * smoothTime;
  change = Clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * k;
  float output = target + (change + temp) * k;
  // Both sides agree when the output has gone past the real target, from below or from above. The
  // test needs originalTo because target may have been pulled closer by the clamp.
  if ((originalTo - current > 0.0f) == (output > originalTo)) {
    output = originalTo;
    velocity = dt > 0.0f ? (output - originalTo) / dt : 0.0f;
  }
  return output;
}

Vector2 Vector2::Normalized() const {
  float m = Magnitude();
  // Lengths of 1e-5 or less give the zero vector instead of magnifying rounding noise.
  return m > 1e-5f ? *this / m : Vector2{};
}

Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength) {
  float sq = v.SqrMagnitude();
  // Comparing squares spares the root for short vectors. (3, 4) limited to 2.5 has 25 > 6.25 and
  // becomes (1.5, 2).
  if (sq > maxLength * maxLength) return v.Normalized() * maxLength;
  return v;
}

Vector3 Vector3::Normalized() const {
  float m = Magnitude();
  return m > 1e-5f ? *this / m : Vector3{};
}

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
  Vector3 d = target - current;
  float dist = d.Magnitude();
  // The zero test counts when maxDelta is negative: it keeps d / dist from dividing by zero.
  if (dist <= maxDelta || dist == 0.0f) return target;
  return current + d / dist * maxDelta;
}

Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
  if (v.SqrMagnitude() > maxLength * maxLength) return v.Normalized() * maxLength;
  return v;
}

// Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) on (2, 0, 0)
// gives 6 / 4 = 1.5 times the normal, (3, 0, 0).
Vector3 Vector3::Project(const Vector3& v, const Vector3& onNormal) {
  float sq = Dot(onNormal, onNormal);
  if (sq < Mathf::Epsilon) return zero();
  return onNormal * (Dot(v, onNormal) / sq);
}

// A zero normal projects to zero, so v comes back unchanged.
Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) { return v - Project(v, planeNormal); }

float Vector3::Angle(const Vector3& from, const Vector3& to) {
  float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
  if (denom < 1e-15f) return 0.0f;
  // Rounding can push the cosine of parallel vectors just past 1, where acos would return NaN.
  float d = Mathf::Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(d) * Mathf::Rad2Deg;
}

// Positive when the cross product points to the same side as axis: forward to right about up is
// +90, matching AngleAxis.
float Vector3::SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
  float a = Angle(from, to);
  return Dot(axis, Cross(from, to)) < 0.0f ? -a : a;
}

Vector3 Vector3::Min(const Vector3& a, const Vector3& b) {
  return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
}

Vector3 Vector3::Max(const Vector3& a, const Vector3& b) {
  return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
}

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                            float dt, float maxSpeed) {
  smoothTime = Mathf::Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float k = Mathf::SmoothFactor(smoothTime, dt);
  Vector3 change = current - target;
  Vector3 originalTo = target;
  // Limits the length of the whole vector, so the direction of travel is kept.
  change = ClampMagnitude(change, maxSpeed * smoothTime);
  Vector3 goal = current - change;
  Vector3 temp = (velocity + change * omega) * dt;
  velocity = (velocity - temp * omega) * k;
  Vector3 output = goal + (change + temp) * k;
  // Passing the target ends the move there.
  if (Dot(originalTo - current, output - originalTo) > 0.0f) {
    output = originalTo;
    velocity = zero();
  }
  return output;
}

// Equals SmoothDamp with zero velocity and no speed limit, where temp reduces to change * x. With
// x = 1 about 0.74 of the distance remains.
Vector3 Vector3::SmoothStepFromRest(const Vector3& current, const Vector3& target, float smoothTime, float dt) {
  float x = 0.0f;
  float k = Mathf::SmoothFactor(smoothTime, dt, &x);
  return target + (current - target) * ((1.0f + x) * k);
}

// Needs a unit quaternion; any other length distorts the result.
Vector3 Quaternion::operator*(const Vector3& v) const {
  // v' = v + 2w (q x v) + 2 q x (q x v)
  Vector3 q{x, y, z};
  Vector3 t = Vector3::Cross(q, v) * 2.0f;
  return v + t * w + Vector3::Cross(q, t);
}

Quaternion Quaternion::AngleAxis(float degrees, const Vector3& axis) {
  Vector3 n = axis.Normalized();
  // Normalized returned zero, so there is no axis to turn about.
  if (n.SqrMagnitude() == 0.0f) return identity();
  float half = degrees * Mathf::Deg2Rad * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
  Quaternion qx = AngleAxis(ex, Vector3::right());
  Quaternion qy = AngleAxis(ey, Vector3::up());
  Quaternion qz = AngleAxis(ez, Vector3::forward());
  // The right factor acts first, hence z, then x, then y.
  return qy * qx * qz;
}

// fmod keeps the sign, so -90 needs the added turn to become 270. Values just short of 360 are
// taken as 0, so tiny negative noise does not read as a full turn.
static float WrapDegrees(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0.0f) a += 360.0f;
  if (a >= 359.9999f) a = 0.0f;
  return a;
}

// The angles can differ from those given to Euler while the rotation is the same: (100, 0, 0)
// reads back as (80, 180, 180), because asin only covers -90 to 90.
Vector3 Quaternion::EulerAngles() const {
  // Rotation matrix R = Ry Rx Rz; read the angles back from its entries.
  float m12 = 2.0f * (y * z - w * x);
  float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
  float ax, ay, az;
  // Within about a quarter degree of straight up or down, y and z turn about the same line and
  // cannot be told apart. The other branch then sets z to 0 and gives the whole turn to y.
  if (std::fabs(sx) < 0.99999f) {
    float m02 = 2.0f * (x * z + w * y);
    float m22 = 1.0f - 2.0f * (x * x + y * y);
    float m10 = 2.0f * (x * y + w * z);
    float m11 = 1.0f - 2.0f * (x * x + z * z);
    ax = std::asin(sx);
    ay = std::atan2(m02, m22);
    az = std::atan2(m10, m11);
  } else {
    float m00 = 1.0f - 2.0f * (y * y + z * z);
    float m20 = 2.0f * (x * z - w * y);
    ax = sx > 0 ? Mathf::PI * 0.5f : -Mathf::PI * 0.5f;
    ay = std::atan2(-m20, m00);
    az = 0.0f;
  }
  return {WrapDegrees(ax * Mathf::Rad2Deg), WrapDegrees(ay * Mathf::Rad2Deg), WrapDegrees(az * Mathf::Rad2Deg)};
}

static Quaternion FromBasis(const Vector3& r, const Vector3& u, const Vector3& f) {
  // Columns r, u, f of a rotation matrix.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch solves first for a component that is large enough to divide by; s is four times
  // that component. The identity has trace 3, so s = 4 and w = 1. A half turn about y has trace -1
  // and takes the m11 branch with y = 1.
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}

// Builds a right-handed set of cross products from forward, which is kept exactly; up is only a
// hint and is straightened to be perpendicular.
Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
  Vector3 f = forward.Normalized();
  if (f.SqrMagnitude() == 0.0f) return identity();
  Vector3 r = Vector3::Cross(up, f);
  if (r.SqrMagnitude() < 1e-10f) {
    // Up parallel to forward: any perpendicular right will do.
    r = Vector3::Cross(std::fabs(f.x) < 0.9f ? Vector3::right() : Vector3::forward(), f);
    // Leaves the helper axis minus its part along f. Looking straight up, this makes right (1, 0,
    // 0).
    r = Vector3::Cross(f, r);
  }
  r = r.Normalized();
  Vector3 u = Vector3::Cross(f, r);
  return FromBasis(r, u, f);
}

// Cross product and 1 + dot are proportional to the half-angle sine and cosine, so normalising is
// enough and no trigonometry is needed. A zero-length input ends as identity.
Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
  Vector3 a = from.Normalized(), b = to.Normalized();
  float d = Vector3::Dot(a, b);
  if (d > 0.999999f) return identity();
  // For opposite directions the cross product vanishes, so any axis perpendicular to a serves; up
  // steps in when a lies along x.
  if (d < -0.999999f) {
    Vector3 axis = Vector3::Cross(Vector3::right(), a);
    if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  return Quaternion{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

Quaternion Quaternion::Normalized() const {
  float m = std::sqrt(x * x + y * y + z * z + w * w);
  if (m < 1e-12f) return identity();
  return {x / m, y / m, z / m, w / m};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  // q and -q are the same rotation, hence the absolute value. Differences below roughly 0.16
  // degrees are reported as 0.
  float d = Mathf::Min(std::fabs(Dot(a, b)), 1.0f);
  return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
  Quaternion end = b;
  float cosom = Dot(a, b);
  // Negating b keeps its rotation but makes the path take the shorter arc.
  if (cosom < 0.0f) {
    cosom = -cosom;
    end = {-b.x, -b.y, -b.z, -b.w};
  }
  float s0, s1;
  // For nearly equal rotations sinom approaches zero, so plain linear weights replace the
  // division.
  if (cosom < 0.9999f) {
    float omega = std::acos(cosom);
    float sinom = std::sin(omega);
    s0 = std::sin((1.0f - t) * omega) / sinom;
    s1 = std::sin(t * omega) / sinom;
  } else {
    s0 = 1.0f - t;
    s1 = t;
  }
  return Quaternion{a.x * s0 + end.x * s1, a.y * s0 + end.y * s1, a.z * s0 + end.z * s1, a.w * s0 + end.w * s1}
      .Normalized();
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
  return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

// Cheaper than Slerp, with the same end points, but the turning speed is not constant along the
// way.
Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
  t = Mathf::Clamp01(t);
  float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
  return Quaternion{a.x + (sign * b.x - a.x) * t, a.y + (sign * b.y - a.y) * t, a.z + (sign * b.z - a.z) * t,
                    a.w + (sign * b.w - a.w) * t}
      .Normalized();
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
  float angle = Angle(from, to);
  // Avoids dividing by zero and lands exactly on to. Otherwise 30 degrees of a 90 degree gap gives
  // t = 1/3.
  if (angle == 0.0f) return to;
  return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegrees / angle));
}

Color Color::Lerp(const Color& x, const Color& y, float t) {
  t = Mathf::Clamp01(t);
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

}  // namespace bf
