// One frame's picture as plain data: what the collectors fill from the world and the renderer
// draws. Meshes go into one instance list per primitive kind (so a whole army is a handful of
// draw calls); quads of effects, world-space UI and screen UI go into two vertex streams. Every
// list keeps its capacity from frame to frame, so a warm frame allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/math.h"
#include "render/mat4.h"
#include "render/mesh_builder.h"

namespace bf {

// Per-instance data the mesh shaders read: 60 bytes.
struct InstanceData {
  float rows[12];       // the world transform's top three rows
  uint8_t color[4];     // base colour, alpha for transparent materials
  uint8_t emissive[4];  // added after lighting (rgb)
  uint8_t flags[4];     // [0] 255 = unlit, [1] 255 = takes shadows
};
static_assert(sizeof(InstanceData) == 60);

// One primitive kind's instances, by the passes that draw them. Laid out in this order in the
// instance buffer, the shadow pass draws the first two lists and the main pass the last two.
struct MeshBatch {
  std::vector<InstanceData> shadowOnly;  // off screen, but its shadow may fall on screen
  std::vector<InstanceData> casters;     // on screen, casting a shadow
  std::vector<InstanceData> others;      // on screen, casting none
  void clear() {
    shadowOnly.clear();
    casters.clear();
    others.clear();
  }
  size_t size() const { return shadowOnly.size() + casters.size() + others.size(); }
  size_t drawn() const { return casters.size() + others.size(); }
};

// How a quad's fragment is shaded (the quad shader's modes).
enum class QuadMode : int {
  Solid = 0,  // the colour
  Text = 1,   // a glyph of the font atlas; p0 = outline width (distance-field units)
  Disc =
      2,  // uv in -1..1: a disc; p0 = inner radius (a ring), p1 = filled fraction of the turn,
          // p2 = where the fill starts (fraction of the turn clockwise from the top), negative p1 fills anticlockwise
  RoundRect = 3,  // uv in pixels about the centre; p0 = corner radius, p1, p2 = half width and height
  Triangle = 4,   // uv in -1..1: a triangle pointing up (+v)
  Soft = 5,       // uv in -1..1: a soft round spot (particles)
};

// 40 bytes.
struct QuadVertex {
  float x, y, z;
  float u, v;
  uint8_t rgba[4];
  float mode, p0, p1, p2;
};
static_assert(sizeof(QuadVertex) == 40);

struct QuadParams {
  QuadMode mode = QuadMode::Solid;
  float p0 = 0, p1 = 0, p2 = 0;
};

void PackColor(const Color& c, uint8_t out[4]);

// Quads, four vertices each, drawn in the order they were added.
struct QuadStream {
  std::vector<QuadVertex> vertices;

  void clear() { vertices.clear(); }
  size_t quadCount() const { return vertices.size() / 4; }
  // Corners bottom-left, top-left, top-right, bottom-right with their uvs in the same order.
  void Add(const Vector3 corners[4], const Vector2 uvs[4], const Color& color, const QuadParams& params);
  void Add(const Vector3 corners[4], const Vector2 uvs[4], const Color colors[4], const QuadParams& params);
  // An axis-aligned rectangle at depth z (screen pixels), uv spanning u0..u1, v0..v1.
  void AddRect(float x0, float y0, float x1, float y1, float z, const Color& color, const QuadParams& params,
               float u0 = -1, float v0 = -1, float u1 = 1, float v1 = 1);
};

struct LightSettings {
  Vector3 direction = Quaternion::Euler(52, -35, 0) * Vector3::forward();  // where the sunlight travels
  Color color{1.0f, 0.95f, 0.86f, 1};
  float intensity = 0.62f;
  Color skyAmbient{0.50f, 0.54f, 0.62f, 1};     // light from above
  Color groundAmbient{0.36f, 0.33f, 0.30f, 1};  // bounced light from below
  float shadowStrength = 0.72f;                 // 1: no sunlight at all in shadow
  float shadowDistance = 70;                    // metres from the camera that shadows reach
  Color fogColor{0.72f, 0.80f, 0.88f, 1};
  float fogStart = 80, fogEnd = 220;
};

struct FrameCamera {
  bool valid = false;
  Vector3 position;
  Quaternion rotation;
  float fieldOfView = 60, nearClip = 0.3f, farClip = 1000, aspect = 1;
  Color background{0.19f, 0.30f, 0.47f, 1};
  Mat4 view, projection;
};

// The sun's view for the shadow map: a fixed-size box around the part of the view that shadows
// reach, snapped to whole texels so shadow edges do not crawl as the camera moves.
Mat4 ComputeLightViewProjection(const FrameCamera& camera, const LightSettings& light, int shadowMapSize);

// Whether a sphere is at least partly inside the clip volume of a view-projection matrix.
bool SphereInClip(const Mat4& viewProj, const Vector3& centre, float radius);

struct FrameData {
  int width = 540, height = 960;  // the framebuffer, pixels
  int shadowMapSize = 2048;
  FrameCamera camera;
  LightSettings light;
  Mat4 lightViewProjection;  // set with the camera
  MeshBatch opaque[kPrimitiveKindCount];
  MeshBatch transparent[kPrimitiveKindCount];
  QuadStream world;   // world space, depth tested, blended: effects, world UI, sprites
  QuadStream screen;  // screen pixels, y up, painter's order: the HUD, popups, overlays

  void Clear();
  size_t instanceCount() const;
};

}  // namespace bf
