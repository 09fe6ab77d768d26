/*
 * Builds and applies the renderer's matrices, all for column vectors, so in a product the
 * right-hand matrix acts first. Affine::TRS works out rotation and scale, and Mat4::TRS only
 * widens its rows to 4x4. A world point passes through View into eye space, then through a
 * projection, and Project makes the final divide by w.
 */
#include "render/mat4.h"

namespace bf {

Mat4 Mat4::FromArray(const float a[16]) {
  Mat4 o;
  for (int i = 0; i < 16; ++i) o.m[i] = a[i];
  return o;
}

Mat4 Mat4::TRS(const Vector3& t, const Quaternion& r, const Vector3& s) {
  Affine a = Affine::TRS(t, r, s);
  Mat4 o;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) o.at(row, col) = a.r[row][col];
  o.at(3, 0) = o.at(3, 1) = o.at(3, 2) = 0;
  o.at(3, 3) = 1;
  return o;
}

Mat4 Mat4::Ortho(float l, float r, float b, float t, float n, float f) {
  Mat4 o;
  for (float& v : o.m) v = 0;
  o.at(0, 0) = 2 / (r - l);
  o.at(1, 1) = 2 / (t - b);
  // Eye depth is -z, hence the minus. With n = 1 and f = 3 the scale is -1 and the offset -2, so z
  // = -1 gives -1 and z = -3 gives 1.
  o.at(2, 2) = -2 / (f - n);
  o.at(0, 3) = -(r + l) / (r - l);
  o.at(1, 3) = -(t + b) / (t - b);
  o.at(2, 3) = -(f + n) / (f - n);
  o.at(3, 3) = 1;
  return o;
}

Mat4 Mat4::View(const Vector3& pos, const Quaternion& rot) {
  Quaternion inv = Quaternion::Inverse(rot);
  Vector3 c0 = inv * Vector3::right();
  Vector3 c1 = inv * Vector3::up();
  Vector3 c2 = inv * Vector3::forward();
  // The view undoes the eye's placement: a point becomes inv * (p - pos), so the translation is
  // the turned position negated.
  Vector3 tr = inv * pos;
  // Negating the third row changes handedness: for an unturned eye at the origin, a point at z = 5
  // lands at z = -5.
  const float flip[3] = {1, 1, -1};
  Mat4 o;
  for (int row = 0; row < 3; ++row) {
    o.at(row, 0) = c0[row] * flip[row];
    o.at(row, 1) = c1[row] * flip[row];
    o.at(row, 2) = c2[row] * flip[row];
    o.at(row, 3) = -tr[row] * flip[row];
  }
  o.at(3, 0) = o.at(3, 1) = o.at(3, 2) = 0;
  o.at(3, 3) = 1;
  return o;
}

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(r, k) * o.at(k, c);
      out.at(r, c) = s;
    }
  return out;
}

Vector3 Mat4::TransformPoint(const Vector3& p) const {
  return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
          at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
          at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

Vector3 Mat4::Project(const Vector3& p, float* wOut) const {
  Vector3 v = TransformPoint(p);
  float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
  if (wOut) *wOut = w;
  // A zero w gives the zero vector instead of infinities. A negative w is still divided, so the
  // caller needs wOut to recognise it.
  float inv = w != 0 ? 1 / w : 0;
  return v * inv;
}

Vector3 Mat4::TransformDirection(const Vector3& d) const {
  return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z, at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
          at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
}

Affine Affine::TRS(const Vector3& t, const Quaternion& q, const Vector3& s) {
  // Rotation matrix of a unit quaternion, columns scaled by s.
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y,
              wz = w * z;
  Affine a;
  a.r[0][0] = (1 - 2 * (yy + zz)) * s.x;
  a.r[0][1] = 2 * (xy - wz) * s.y;
  a.r[0][2] = 2 * (xz + wy) * s.z;
  a.r[1][0] = 2 * (xy + wz) * s.x;
  a.r[1][1] = (1 - 2 * (xx + zz)) * s.y;
  a.r[1][2] = 2 * (yz - wx) * s.z;
  a.r[2][0] = 2 * (xz - wy) * s.x;
  a.r[2][1] = 2 * (yz + wx) * s.y;
  a.r[2][2] = (1 - 2 * (xx + yy)) * s.z;
  a.r[0][3] = t.x;
  a.r[1][3] = t.y;
  a.r[2][3] = t.z;
  return a;
}

Affine Affine::operator*(const Affine& o) const {
  Affine out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      float s = r[i][0] * o.r[0][j] + r[i][1] * o.r[1][j] + r[i][2] * o.r[2][j];
      // The unstored bottom row is 0 0 0 1, so only the last column picks up this transform's own
      // translation.
      if (j == 3) s += r[i][3];
      out.r[i][j] = s;
    }
  }
  return out;
}

}  // namespace bf
