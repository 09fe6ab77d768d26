#include "render/frame_data.h"

namespace bf {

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
  const Vector3 c[4] = {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
  const Vector2 uv[4] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
  Add(c, uv, color, params);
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
