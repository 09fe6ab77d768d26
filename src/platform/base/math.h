// Value types and helpers for the game's math, all in single precision.
// World space is left-handed, y up, +z forward. Euler angles are degrees applied z, then x, then y.
#pragma once

#include <cmath>

namespace bf {

// Stateless scalar helpers that the vector, quaternion and colour types build on. Angles are in
// degrees unless a conversion constant is applied.
struct Mathf {
  static constexpr float PI = 3.14159265358979f;
  static constexpr float Deg2Rad = PI / 180.0f;
  static constexpr float Rad2Deg = 180.0f / PI;
  // The smallest positive float, far below the rounding error of ordinary values. A test against
  // it catches little but exact zero; for a real tolerance use Approximately.
  static constexpr float Epsilon = 1.401298e-45f;
  static constexpr float Infinity = INFINITY;

  // Expects lo <= hi. NaN fails both comparisons and comes back unchanged.
  static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
  static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
  static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
  static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  // With t outside 0..1 this runs past the ends: from 0 to 10 at 1.5 gives 15.
  static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  // Works for a falling range too: from 10 to 0, the value 7.5 gives 0.25. An empty range gives 0
  // instead of dividing by zero.
  static float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
  static float MoveTowards(float current, float target, float maxDelta);
  // Zero counts as positive, so the result is never 0.
  static float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
  static float Abs(float v) { return std::fabs(v); }
  // If either argument is NaN the comparison fails and b is returned; Max does the same.
  static float Min(float a, float b) { return a < b ? a : b; }
  static float Max(float a, float b) { return a > b ? a : b; }
  // floor, unlike fmod, wraps negative values upwards: -340 with length 360 becomes 20. The clamp
  // absorbs rounding, so a tiny negative t can give length itself. A zero length gives NaN.
  static float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }
  static float PingPong(float t, float length);
  static float DeltaAngle(float current, float target);
  static float LerpAngle(float a, float b, float t);
  static bool Approximately(float a, float b);
  // In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4. Here and
  // in the two functions below, the value must fit an int, as the cast is undefined otherwise.
  static int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
  // Rounds down for negatives as well: -0.5 gives -1, where a bare cast would give 0.
  static int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
  static int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }
  // Critically damped smoothing with a kept velocity (the camera's follow).
  static float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt,
                          float maxSpeed = INFINITY);
  // The damping factor k = 1 / (1 + x + 0.48 x^2 + 0.235 x^3) with x = 2 dt / T.
  static float SmoothFactor(float smoothTime, float dt, float* xOut = nullptr);
};

// A plain pair of floats, zero by default and passed by value.
struct Vector2 {
  float x = 0, y = 0;

  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  Vector2& operator+=(Vector2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vector2& operator-=(Vector2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  Vector2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  // Exact comparison by component, with no tolerance; for computed positions compare a distance
  // with a limit instead.
  constexpr bool operator==(const Vector2& o) const = default;

  float Magnitude() const { return std::sqrt(x * x + y * y); }
  // Spares the square root. Lengths sort the same way squared, so compare it with a squared limit.
  constexpr float SqrMagnitude() const { return x * x + y * y; }
  Vector2 Normalized() const;
  static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }
  // t is clamped, so the result stops at a or b.
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
    t = Mathf::Clamp01(t);
    return a + (b - a) * t;
  }
  static Vector2 ClampMagnitude(Vector2 v, float maxLength);
  // Constants like this one are functions because a class cannot hold static constexpr members of
  // its own, still incomplete type.
  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
};
// Lets the scalar stand on the left as well.
constexpr Vector2 operator*(float s, Vector2 v) { return v * s; }

// Whole-number pair with exact equality and no arithmetic of its own.
struct Vector2Int {
  int x = 0, y = 0;
  constexpr Vector2Int() = default;
  constexpr Vector2Int(int x_, int y_) : x(x_), y(y_) {}
  constexpr bool operator==(const Vector2Int& o) const = default;
};

// Used for points, directions and scales alike, so whether a value has unit length is up to the
// caller. Functions that need a direction normalise it themselves where they are defined to accept
// any length.
struct Vector3 {
  float x = 0, y = 0, z = 0;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(const Vector3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vector3& operator-=(const Vector3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Vector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  // A zero s is not checked and gives infinities or NaN; Normalized tests the length before it
  // divides.
  Vector3& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  constexpr bool operator==(const Vector3& o) const = default;
  // Index 0 is x and 1 is y; any other index gives z, with no range check.
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
  Vector3 Normalized() const;

  static constexpr float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Argument order sets the sign: up x forward is right, while forward x up is left. Parallel
  // vectors give zero, which LookRotation and FromToRotation have to handle separately.
  static constexpr Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  // Multiplies component by component, unlike Dot, which adds the products up.
  static constexpr Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float Distance(const Vector3& a, const Vector3& b) { return (a - b).Magnitude(); }
  static Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  // The unclamped form continues past b for t above 1 and behind a for t below 0.
  static constexpr Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
  static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta);
  static Vector3 ClampMagnitude(const Vector3& v, float maxLength);
  static Vector3 Project(const Vector3& v, const Vector3& onNormal);
  static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal);
  static float Angle(const Vector3& from, const Vector3& to);  // degrees, 0..180
  static float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
  static Vector3 Min(const Vector3& a, const Vector3& b);
  static Vector3 Max(const Vector3& a, const Vector3& b);
  // Critically damped smoothing with a kept velocity; stops at the target instead of passing it.
  static Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime,
                            float dt, float maxSpeed = INFINITY);
  // One smoothing step started from zero velocity: target + (current - target) (1 + x) k.
  static Vector3 SmoothStepFromRest(const Vector3& current, const Vector3& target, float smoothTime, float dt);

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
};
constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

// A rotation, kept at unit length: x, y, z hold the axis times the sine of half the angle and w
// holds the cosine. The default is no rotation. Negating all four components gives the same
// rotation, which is why Angle, Lerp and the slerps look at the sign of Dot or discard it.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  // (a * b) * v equals a * (b * v), so the right factor turns first and swapping the factors
  // changes the result. The product is not normalised; after a long chain of products, Normalized
  // removes the accumulated drift.
  constexpr Quaternion operator*(const Quaternion& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
            w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  Vector3 operator*(const Vector3& v) const;
  // Compares components exactly, so q and -q count as different although they rotate alike. Use
  // Angle to compare rotations.
  constexpr bool operator==(const Quaternion& o) const = default;

  // Degrees, applied z, then x, then y.
  static Quaternion Euler(float ex, float ey, float ez);
  static Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }
  // Degrees in 0..360, the inverse of Euler.
  Vector3 EulerAngles() const;
  static Quaternion AngleAxis(float degrees, const Vector3& axis);
  // up need not be perpendicular to forward, and even a parallel one gives a valid rotation.
  static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
  static Quaternion FromToRotation(const Vector3& from, const Vector3& to);
  // Flipping the axis undoes the turn only for a unit quaternion, since no division by the squared
  // length takes place.
  static Quaternion Inverse(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }
  // For unit quaternions this is the cosine of half the angle between them, negative when the two
  // lie on opposite sides and one must be negated for the short way.
  static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  static float Angle(const Quaternion& a, const Quaternion& b);  // degrees
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
  Quaternion Normalized() const;
  // Turns nothing; also the answer of AngleAxis, LookRotation and Normalized to input too short to
  // use.
  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
};

// Opaque white by default, and opaque when only three channels are given. Channels are not
// clamped, so values above 1 are kept.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color& o) const = default;
  static Color Lerp(const Color& x, const Color& y, float t);
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  // Transparent black, so a Lerp from here to white passes through grey: halfway is 0.5 in all
  // four channels.
  static constexpr Color clear() { return {0, 0, 0, 0}; }
};

}  // namespace bf
