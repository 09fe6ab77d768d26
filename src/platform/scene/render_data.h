// Renderers as data: models built from primitives, trails and lines. The front ends read them
// through RenderListsOf(world) each frame; nothing here draws.
//
// Primitives are unit sized in the part's local space and sized by its scale:
//   box       1 x 1 x 1, centred
//   sphere    diameter 1, centred
//   cylinder  diameter 1, height 1 along y, centred
//   capsule   diameter 1, height 2 along y (caps included), centred, like the physics capsule
//   cone      base diameter 1 at y = -0.5, apex at y = +0.5
//   plane     1 x 1 in x and z, facing +y
// A part sits in the object's space at position, rotation (Euler degrees in scene data), scale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/object.h"
#include "platform/scene/render_lists.h"
#include "platform/scene/render_material.h"

namespace bf {

enum class PrimitiveKind { Box, Sphere, Cylinder, Capsule, Cone, Plane };

struct MeshPart {
  PrimitiveKind kind = PrimitiveKind::Box;
  Vector3 position;
  Quaternion rotation;
  Vector3 scale = Vector3::one();
  Color color = Color::white();  // tints the material's base colour
  std::string material;          // empty: the renderer's material
};

// A model: a list of primitive parts. Scene data:
//   {"type": "MeshRenderer", "material": "rock",
//    "parts": [{"kind": "box", "scale": [1, 0.6, 1]}, {"kind": "sphere", "position": [0, 0.5, 0]}]}
class MeshRenderer : public Component {
 public:
  std::vector<MeshPart> parts;
  std::string material;  // for every part that names none
  bool shadowCaster = true;
  bool receiveShadows = true;

  // The whole model takes this look (the rock piece's broken material): the renderer's material
  // changes and the parts' own materials are dropped.
  void SetMaterial(std::string_view name);
  void SetPartMaterial(int part, std::string_view name);
  void SetColor(const Color& color);  // every part
  void SetPartColor(int part, const Color& color);

  // What a part is drawn with, resolved through the library (cached per part).
  const Material& PartMaterial(int part) const;
  // The part's colour times its material's base colour.
  Color PartColor(int part) const;
  int partCount() const { return static_cast<int>(parts.size()); }

  void OnEnable() override;
  void OnDisable() override;
  ~MeshRenderer() override;

 private:
  LiveSlot<MeshRenderer> slot_;
  mutable Fresh<std::vector<const Material*>> resolved_;
};

struct TrailPoint {
  Vector3 position;  // world space
  float time = 0;    // scaled world time when sampled
};

// A ribbon behind a moving object: the object's world position is sampled after every frame's
// updates while emitting, kept in a ring of maxPoints, and each point fades out `time` seconds
// after it was taken. Switching emitting off lets the ribbon run out; disabling clears it.
class TrailRenderer : public Component {
 public:
  bool emitting = true;
  float time = 0.5f;      // seconds a point lives
  float width = 0.1f;     // at the newest point
  float endWidth = 0.0f;  // at a point about to expire
  Color color = Color::white();
  Color endColor{1, 1, 1, 0};
  float minVertexDistance = 0.05f;  // a new point once the object moved this far
  int maxPoints = 64;
  std::string material;  // empty: drawn unlit in its colours

  void Clear();
  int pointCount() const { return run_->count; }
  // Oldest first.
  const TrailPoint& GetPoint(int i) const;
  // 0 for a point just taken, 1 for one about to expire.
  float PointAge01(int i) const;
  // Drops expired points, then takes the object's position if emitting. The frame does this.
  void Sample(float now);

  void Awake() override;
  void OnEnable() override;
  void LateUpdate() override;
  void OnDisable() override;
  ~TrailRenderer() override;

 private:
  struct Run {
    std::vector<TrailPoint> ring;
    int head = 0;  // index of the oldest point
    int count = 0;
    float now = 0;
  };
  void EnsureRing();
  LiveSlot<TrailRenderer> slot_;
  Fresh<Run> run_;
};

// A polyline (the hook's cables). Positions are world space when useWorldSpace, else the object's.
class LineRenderer : public Component {
 public:
  std::vector<Vector3> positions;
  bool useWorldSpace = true;
  bool loop = false;  // closes the line back to the first point
  float width = 0.05f;
  Color color = Color::white();
  std::string material;  // empty: drawn unlit in its colour

  int positionCount() const { return static_cast<int>(positions.size()); }
  void SetPositionCount(int n);
  void SetPosition(int i, const Vector3& p);
  Vector3 GetPosition(int i) const;
  // Where point i is in the world this frame.
  Vector3 WorldPosition(int i) const;

  void OnEnable() override;
  void OnDisable() override;
  ~LineRenderer() override;

 private:
  LiveSlot<LineRenderer> slot_;
};

}  // namespace bf
