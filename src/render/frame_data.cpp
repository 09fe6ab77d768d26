/*
 * Collects what a frame draws and does the shadow and culling maths for it. Quads become runs of
 * four self-contained vertices, each carrying its packed colour and shader parameters, so quads of
 * different modes can share a stream. The light matrix is fitted around the camera's view slice,
 * and the sphere test works on any matrix whose clip volume runs from -w to w on all three axes.
 */
#include "render/frame_data.h"

#include <cmath>

namespace bf {

// Clamping comes first because converting an out-of-range float to uint8_t is undefined. Adding
// 0.5 rounds to nearest: 0.5 gives 127.5, then 128.
void PackColor(const Color& c, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(Mathf::Clamp01(c.r) * 255.0f + 0.5f);
  out[1] = static_cast<uint8_t>(Mathf::Clamp01(c.g) * 255.0f + 0.5f);
  out[2] = static_cast<uint8_t>(Mathf::Clamp01(c.b) * 255.0f + 0.5f);
  out[3] = static_cast<uint8_t>(Mathf::Clamp01(c.a) * 255.0f + 0.5f);
}

void QuadStream::Add(const Vector3 corners[4], const Vector2 uvs[4], const Color& color, const QuadParams& params) {
  uint8_t rgba[4];
  PackColor(color, rgba);
  for (int i = 0; i < 4; ++i) {
    QuadVertex v;
    v.x = corners[i].x;
    v.y = corners[i].y;
    v.z = corners[i].z;
    v.u = uvs[i].x;
    v.v = uvs[i].y;
    for (int k = 0; k < 4; ++k) v.rgba[k] = rgba[k];
    v.mode = static_cast<float>(params.mode);
    v.p0 = params.p0;
    v.p1 = params.p1;
    v.p2 = params.p2;
    vertices.push_back(v);
  }
}

void QuadStream::Add(const Vector3 corners[4], const Vector2 uvs[4], const Color colors[4], const QuadParams& params) {
  for (int i = 0; i < 4; ++i) {
    QuadVertex v;
    v.x = corners[i].x;
    v.y = corners[i].y;
    v.z = corners[i].z;
    v.u = uvs[i].x;
    v.v = uvs[i].y;
    PackColor(colors[i], v.rgba);
    v.mode = static_cast<float>(params.mode);
    v.p0 = params.p0;
    v.p1 = params.p1;
    v.p2 = params.p2;
    vertices.push_back(v);
  }
}

void QuadStream::AddRect(float x0, float y0, float x1, float y1, float z, const Color& color, const QuadParams& params,
                         float u0, float v0, float u1, float v1) {
  // Corners run clockwise from (x0, y0) with y up, and the uv list must keep the same order.
  const Vector3 c[4] = {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
  const Vector2 uv[4] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
  Add(c, uv, color, params);
}

Mat4 ComputeLightViewProjection(const FrameCamera& cam, const LightSettings& light, int shadowMapSize) {
  float nearD = cam.nearClip, farD = std::fmin(cam.farClip, light.shadowDistance);
  if (farD <= nearD) farD = nearD + 1;
  float tanY = std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad), tanX = tanY * cam.aspect;
  // The smallest sphere on the view axis through the near and far corners of the slice.
  float spread = tanX * tanX + tanY * tanY;
  float rf2 = spread * farD * farD, rn2 = spread * nearD * nearD;
  // Solves for the axis point equally far from the near and far corners. A wide view can put it
  // beyond the far plane: with spread 2, near 1 and far 50 it is 76.5, clamped to 50, giving
  // radius 70.7, which still covers the near corners.
  float zc = (rf2 - rn2 + farD * farD - nearD * nearD) / (2 * (farD - nearD));
  if (zc > farD) zc = farD;
  float radius = std::sqrt(rf2 + (farD - zc) * (farD - zc));
  Vector3 centre = cam.position + cam.rotation * Vector3{0, 0, zc};

  Vector3 dir = light.direction.Normalized();
  // Looking almost straight up or down, the up vector is nearly parallel to dir and gives no
  // stable rotation, so forward replaces it.
  Quaternion lightRot = Quaternion::LookRotation(dir, std::fabs(dir.y) > 0.99f ? Vector3::forward() : Vector3::up());
  Mat4 view = Mat4::View(Vector3::zero(), lightRot);
  Vector3 c = view.TransformPoint(centre);
  float texel = 2 * radius / static_cast<float>(shadowMapSize);
  // Moves the centre in whole shadow texels, so shadow edges do not shimmer as the camera moves.
  // With radius 64 and a 2048 map a texel is 0.0625, and 10.1 becomes 10.0625.
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  // Casters up to 60 m toward the sun from the sphere still throw their shadow into it.
  float depthNear = -c.z - radius - 60, depthFar = -c.z + radius + 5;
  return Mat4::Ortho(c.x - radius, c.x + radius, c.y - radius, c.y + radius, depthNear, depthFar) * view;
}

bool SphereInClip(const Mat4& m, const Vector3& p, float r) {
  // The clip volume's planes are the sums and differences of the matrix's last row with the others.
  for (int row = 0; row < 3; ++row) {
    for (float sign : {1.0f, -1.0f}) {
      float a = m.at(3, 0) + sign * m.at(row, 0), b = m.at(3, 1) + sign * m.at(row, 1),
            c = m.at(3, 2) + sign * m.at(row, 2), d = m.at(3, 3) + sign * m.at(row, 3);
      // The planes are not unit length, so dividing by len puts the distance in the same units as
      // r. Only a sphere wholly behind one plane is rejected; one just outside a corner may still
      // pass.
      float len = std::sqrt(a * a + b * b + c * c);
      if (len > 0 && (a * p.x + b * p.y + c * p.z + d) / len < -r) return false;
    }
  }
  return true;
}

void FrameData::Clear() {
  for (auto& b : opaque) b.clear();
  for (auto& b : transparent) b.clear();
  world.clear();
  screen.clear();
  camera.valid = false;
}

size_t FrameData::instanceCount() const {
  size_t n = 0;
  for (const auto& b : opaque) n += b.size();
  for (const auto& b : transparent) n += b.size();
  return n;
}

}  // namespace bf
