// Bezier paths: a chain of cubic segments through anchor points, looked up by length.
//
// A designer writes the anchors; each anchor may carry an in and an out handle (offsets from the
// anchor). A missing handle is placed automatically so the curve passes smoothly through its
// neighbours (Catmull-Rom tangents: a third of the way to the neighbours' midpoint direction), so
// two anchors with no handles make a straight line. In scene data:
//
//   { "points": [[0, 0, 0], {"position": [10, 0, 4], "in": [-3, 0, 0], "out": [3, 0, 0]}, [20, 0, 0]],
//     "spacing": 1 }
//
// Anchors are in the path's local space; SetTransform places them in the world (position,
// rotation, scale). Every lookup and every vertex is in world space. Lookups clamp: a distance is
// held inside 0..length and a fraction inside 0..1, so a path never wraps.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/base/math.h"

namespace bf {

struct BezierAnchor {
  Vector3 position;
  std::optional<Vector3> in;   // handle towards the previous anchor, relative to position
  std::optional<Vector3> out;  // handle towards the next anchor, relative to position
};

class BezierPath {
 public:
  BezierPath() = default;
  explicit BezierPath(const std::vector<Vector3>& points, float spacing = 1.0f);

  void SetPoints(const std::vector<Vector3>& points);
  void SetAnchors(std::vector<BezierAnchor> anchors);
  const std::vector<BezierAnchor>& anchors() const { return anchors_; }
  // Distance between neighbouring vertices (adjusted so they split the length evenly).
  void SetSpacing(float spacing);
  float spacing() const { return spacing_; }
  void SetTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale = Vector3::one());

  float length() const { return length_; }
  int segmentCount() const { return anchors_.size() < 2 ? 0 : static_cast<int>(anchors_.size()) - 1; }

  Vector3 GetPointAtDistance(float distance) const;
  Vector3 GetPointAtFraction(float t) const;
  // Unit tangent, pointing along the path.
  Vector3 GetDirectionAtDistance(float distance) const;
  Vector3 GetDirectionAtFraction(float t) const;
  // Evenly spaced points along the path from its start to its end, both included.
  const std::vector<Vector3>& vertices() const { return vertices_; }

  // The four world-space control points of segment i: anchor, out handle, in handle, next anchor.
  void SegmentControls(int i, Vector3 out[4]) const;

  // Reads {"points": [...], "spacing": s}; on failure returns false with a message naming the
  // JSON path of the bad value, and leaves the path as it was.
  static bool FromJson(const nlohmann::json& j, BezierPath& path, std::string& error);
  nlohmann::json ToJson() const;

 private:
  void Rebuild();
  // The (segment, t) at a distance along the table, clamped.
  void Locate(float distance, int& segment, float& t) const;

  std::vector<BezierAnchor> anchors_;
  float spacing_ = 1.0f;
  Vector3 position_;
  Quaternion rotation_;
  Vector3 scale_ = Vector3::one();

  std::vector<Vector3> controls_;  // world space, 3 per segment plus the last anchor
  // Arc-length table: cumulative length at each sample, with the sample's segment and t.
  std::vector<float> sampleLength_;
  std::vector<float> sampleT_;  // segment + t, as one number
  std::vector<Vector3> vertices_;
  float length_ = 0.0f;
};

}  // namespace bf
