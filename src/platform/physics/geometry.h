// Shape math behind the physics world: world-space shapes, overlap tests, closest points, rays
// and box sweeps. Internal to the physics files.
#pragma once

#include "platform/base/math.h"
#include "platform/physics/physics.h"

namespace bf::phys {

struct Aabb {
  Vector3 min, max;
  bool Overlaps(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
           max.z >= o.min.z;
  }
};

// A shape placed in the world as a core plus a radius: a box (oriented, radius 0), or a point
// (sphere) or segment (capsule) swollen by the radius.
struct WorldShape {
  PhysicsShape::Type type = PhysicsShape::Type::Box;
  Vector3 centre;
  Vector3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // box axes, unit length
  Vector3 half;                                         // box half extents
  Vector3 p0, p1;                                       // sphere: both the centre; capsule: segment ends
  float radius = 0.0f;
  // A box turned only about the vertical, exactly (its up axis is (0, y, 0), the others flat):
  // soldiers and buildings. Worked out where the axes are set.
  bool upright = true;

  bool IsBox() const { return type == PhysicsShape::Type::Box; }
};

WorldShape MakeWorldShape(const PhysicsShape& shape, const PhysicsPose& pose);
// The same, with the shape's centre from the pose's position and (capsules) the segment's half
// from the centre: a pose that only moves shifts the shape by these.
WorldShape MakeWorldShape(const PhysicsShape& shape, const PhysicsPose& pose, Vector3& offset, Vector3& segment);
WorldShape MakeBox(const Vector3& centre, const Vector3& half, const Quaternion& rotation);
WorldShape MakeSphere(const Vector3& centre, float radius);
Aabb BoundsOf(const WorldShape& s);

// Segment closest points.
Vector3 ClosestPointOnSegment(const Vector3& p, const Vector3& a, const Vector3& b, float* tOut = nullptr);
float SegmentSegmentClosest(const Vector3& p1, const Vector3& q1, const Vector3& p2, const Vector3& q2, Vector3& c1,
                            Vector3& c2);

// Box helpers (the shape must be a box).
Vector3 ToBoxLocal(const WorldShape& box, const Vector3& p);
Vector3 ClosestPointOnBox(const WorldShape& box, const Vector3& p);
// Distance between a segment (a == b for a point) and a solid box, with the closest points.
float SegmentBoxDistance(const Vector3& a, const Vector3& b, const WorldShape& box, Vector3& onSegment, Vector3& onBox);

bool BoxesOverlap(const WorldShape& a, const WorldShape& b);
bool ShapesOverlap(const WorldShape& a, const WorldShape& b);

// The point of the shape nearest p (p itself when inside).
Vector3 ClosestPointOnShape(const WorldShape& s, const Vector3& p);

// Signed separation of a sphere (centre, radius; radius 0 for a point) from a shape: negative when
// they overlap. normal points from the shape towards the sphere; onShape is the nearest shape point.
float SphereShapeSeparation(const Vector3& centre, float radius, const WorldShape& s, Vector3& normal,
                            Vector3& onShape);

// Ray against a shape, direction unit length. False when missed or when the origin is inside.
bool RayShape(const Vector3& origin, const Vector3& dir, float maxDistance, const WorldShape& s, float& t,
              Vector3& normal);

// A box sliding along dir (unit) for up to maxDistance against a shape. On a hit, t is the distance
// travelled before contact (0 when they touch at the start), normal the target's surface normal
// facing the box and point a point of contact.
bool SweepBox(const WorldShape& box, const Vector3& dir, float maxDistance, const WorldShape& target, float& t,
              Vector3& normal, Vector3& point);

}  // namespace bf::phys
