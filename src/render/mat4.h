// Column-major 4x4 matrices for the renderer: the layout GL uploads as it is.
#pragma once

#include "platform/base/math.h"

namespace bf {

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Mat4 Identity() { return {}; }
  static Mat4 FromArray(const float a[16]);
  // Translation, rotation and scale applied to a point as T * R * S.
  static Mat4 TRS(const Vector3& t, const Quaternion& r, const Vector3& s);
  // Maps x in l..r, y in b..t and eye depth n..f (looking down -z) to clip -1..1.
  static Mat4 Ortho(float l, float r, float b, float t, float n, float f);
  // The view of an eye at pos turned by rot in the game's left-handed world, in the renderer's
  // right-handed eye space looking down -z (as the camera's view matrix).
  static Mat4 View(const Vector3& pos, const Quaternion& rot);

  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }

  Mat4 operator*(const Mat4& o) const;
  Vector3 TransformPoint(const Vector3& p) const;
  // x, y, z after the divide by w; w is written to wOut when given.
  Vector3 Project(const Vector3& p, float* wOut = nullptr) const;
  Vector3 TransformDirection(const Vector3& d) const;
};

// An affine transform kept as three rows (the instance data the shaders read).
struct Affine {
  float r[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

  static Affine TRS(const Vector3& t, const Quaternion& q, const Vector3& s);
  Affine operator*(const Affine& o) const;
  Vector3 Point(const Vector3& p) const {
    return {r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z + r[0][3],
            r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z + r[1][3],
            r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z + r[2][3]};
  }
  Vector3 Dir(const Vector3& d) const {
    return {r[0][0] * d.x + r[0][1] * d.y + r[0][2] * d.z, r[1][0] * d.x + r[1][1] * d.y + r[1][2] * d.z,
            r[2][0] * d.x + r[2][1] * d.y + r[2][2] * d.z};
  }
  Vector3 Translation() const { return {r[0][3], r[1][3], r[2][3]}; }
  Vector3 Column(int c) const { return {r[0][c], r[1][c], r[2][c]}; }
};

}  // namespace bf
