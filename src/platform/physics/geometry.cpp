/*
 * Builds world-space boxes, spheres and capsules from collider shapes and poses, then answers
 * overlap, closest-point, separation, ray and box-sweep queries on them. Spheres and capsules
 * share one form, a core segment p0..p1 with a radius, where a sphere's segment has zero length,
 * so many queries need only a box branch and a segment branch. Box queries express points in the
 * box's own axes, work against an origin-centred box and map results back. The makers must run
 * first, because the queries read the derived axes, half extents, core ends and upright flag. No
 * state is kept between calls.
 */
#include "platform/physics/geometry.h"

#include <cmath>

namespace bf::phys {

namespace {

using Type = PhysicsShape::Type;

float Dot(const Vector3& a, const Vector3& b) { return Vector3::Dot(a, b); }
Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float MaxAbs3(const Vector3& v) { return std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))); }

// Clamping each coordinate by itself gives the nearest point of the solid box, and a point already
// inside comes back unchanged. The half extents must not be negative, which the makers ensure by
// taking absolute values.
Vector3 ClampToBox(const Vector3& local, const Vector3& half) {
  return {Mathf::Clamp(local.x, -half.x, half.x), Mathf::Clamp(local.y, -half.y, half.y),
          Mathf::Clamp(local.z, -half.z, half.z)};
}

// Inverse of ToBoxLocal, which holds only while the three axes are unit length and mutually
// perpendicular.
Vector3 FromBoxLocal(const WorldShape& box, const Vector3& l) {
  return box.centre + box.axis[0] * l.x + box.axis[1] * l.y + box.axis[2] * l.z;
}

// Only the excess beyond a face counts, so a point inside gives zero. With half (1,1,1) and l
// (3,0.5,-2) the excesses are 2, none and 1, giving 4 + 1 = 5.
float SqDistToBoxLocal(const Vector3& l, const Vector3& half) {
  float d = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float e = std::fabs(l[i]) - half[i];
    if (e > 0.0f) d += e * e;
  }
  return d;
}

// Does the local segment a..b touch the box? (Slab clip; a point counts when inside.)
bool LocalSegmentHitsBox(const Vector3& a, const Vector3& b, const Vector3& half, float& tHit) {
  Vector3 d = b - a;
  float t0 = 0.0f, t1 = 1.0f;
  for (int i = 0; i < 3; ++i) {
    // A segment parallel to this slab cannot be divided by its step. It either starts outside and
    // misses, or the slab puts no limit on it.
    if (std::fabs(d[i]) < 1e-9f) {
      if (std::fabs(a[i]) > half[i]) return false;
      continue;
    }
    float inv = 1.0f / d[i];
    float ta = (-half[i] - a[i]) * inv, tb = (half[i] - a[i]) * inv;
    // A negative step makes the far face come first, so the two are put back in order.
    if (ta > tb) std::swap(ta, tb);
    t0 = std::fmax(t0, ta);
    t1 = std::fmin(t1, tb);
    if (t0 > t1) return false;
  }
  // Because t0 starts at 0, a segment that begins inside reports 0. Going from x = -3 to x = 1
  // against half 1 gives ta = 0.5 and tb = 1, so the hit is at 0.5.
  tHit = t0;
  return true;
}

// Ray against a sphere; false when the origin is inside or the sphere is missed.
bool RaySphere(const Vector3& o, const Vector3& dir, const Vector3& c, float r, float& t) {
  Vector3 m = o - c;
  // The quadratic solved here is t*t + 2*b*t + cc = 0, with no leading coefficient, so dir must
  // have unit length.
  float b = Dot(m, dir);
  float cc = Dot(m, m) - r * r;
  if (cc <= 0.0f) return false;
  // The origin is outside by now, so a direction leading away from the centre cannot hit.
  if (b > 0.0f) return false;
  float disc = b * b - cc;
  if (disc < 0.0f) return false;
  // The smaller root is the entry point. From 5 units in front of a sphere of radius 1, b = -5, cc
  // = 24 and disc = 1, so t = 4.
  t = -b - std::sqrt(disc);
  return true;
}

}  // namespace

namespace {

// Two upright boxes share their up axis, and the nine edge axes of the separating test collapse
// onto the face axes with more slack, so the six face tests give the answer alone.
bool Upright(const Vector3 axis[3]) {
  // The comparison with zero is exact because UprightBoxesOverlap leaves out the products of these
  // components. The slightest tilt must take the full test instead.
  return axis[1].x == 0.0f && axis[1].z == 0.0f && axis[0].y == 0.0f && axis[2].y == 0.0f;
}

}  // namespace

WorldShape MakeWorldShape(const PhysicsShape& shape, const PhysicsPose& pose) {
  Vector3 offset, segment;
  return MakeWorldShape(shape, pose, offset, segment);
}

// Also hands back the two parts that do not depend on position: the rotated centre offset and the
// half segment of a capsule, which is zero for the other types. While rotation, scale and shape
// stay the same, a moved shape has its centre at position + offset and its core ends at centre
// minus and plus segment.
WorldShape MakeWorldShape(const PhysicsShape& shape, const PhysicsPose& pose, Vector3& offset, Vector3& segment) {
  WorldShape w;
  w.type = shape.type;
  // The scale keeps its sign here, so a negative scale mirrors the centre offset, while the sizes
  // below use absolute values.
  offset = pose.rotation * Vector3::Scale(pose.scale, shape.centre);
  segment = Vector3::zero();
  w.centre = pose.position + offset;
  Vector3 s = Abs(pose.scale);
  switch (shape.type) {
    case Type::Box:
      w.axis[0] = pose.rotation * Vector3::right();
      w.axis[1] = pose.rotation * Vector3::up();
      w.axis[2] = pose.rotation * Vector3::forward();
      // The shape's size is a full edge length, hence the halving.
      w.half = Abs(Vector3::Scale(s, shape.size)) * 0.5f;
      w.p0 = w.p1 = w.centre;
      w.upright = Upright(w.axis);
      break;
    case Type::Sphere:
      // A sphere stays a sphere under uneven scale by taking the largest factor: radius 0.5 with
      // scale (1,-3,2) becomes 1.5.
      w.radius = std::fabs(shape.radius) * MaxAbs3(s);
      w.p0 = w.p1 = w.centre;
      break;
    case Type::Capsule: {
      w.radius = std::fabs(shape.radius) * std::fmax(s.x, s.z);
      // The height includes both caps, so the radius is taken off. Height 2 and radius 0.5 at
      // scale 1 leave a half segment of 0.5. A height shorter than the diameter clamps to zero and
      // the capsule acts as a sphere.
      float halfSeg = std::fmax(0.0f, std::fabs(shape.height) * s.y * 0.5f - w.radius);
      Vector3 up = pose.rotation * Vector3::up();
      w.axis[1] = up;
      segment = up * halfSeg;
      w.p0 = w.centre - segment;
      w.p1 = w.centre + segment;
      break;
    }
  }
  return w;
}

// Takes half extents, unlike the full size held in PhysicsShape.
WorldShape MakeBox(const Vector3& centre, const Vector3& half, const Quaternion& rotation) {
  WorldShape w;
  w.type = Type::Box;
  w.centre = centre;
  w.axis[0] = rotation * Vector3::right();
  w.axis[1] = rotation * Vector3::up();
  w.axis[2] = rotation * Vector3::forward();
  w.half = Abs(half);
  w.p0 = w.p1 = centre;
  w.upright = Upright(w.axis);
  return w;
}

WorldShape MakeSphere(const Vector3& centre, float radius) {
  WorldShape w;
  w.type = Type::Sphere;
  w.centre = w.p0 = w.p1 = centre;
  w.radius = std::fabs(radius);
  return w;
}

// A box reaches along a world axis by the sum of its half extents, each weighted by how far its
// axis leans that way. A unit-half box turned 45 degrees about y reaches about 0.707 + 0.707 =
// 1.414 in x and z. Round shapes take the bounds of the core ends grown by the radius.
Aabb BoundsOf(const WorldShape& s) {
  if (s.IsBox()) {
    Vector3 e;
    for (int i = 0; i < 3; ++i) {
      e[i] =
          std::fabs(s.axis[0][i]) * s.half.x + std::fabs(s.axis[1][i]) * s.half.y + std::fabs(s.axis[2][i]) * s.half.z;
    }
    return {s.centre - e, s.centre + e};
  }
  Vector3 r{s.radius, s.radius, s.radius};
  return {Vector3::Min(s.p0, s.p1) - r, Vector3::Max(s.p0, s.p1) + r};
}

// Projects p onto the line and clamps to the ends. A segment of nearly no length yields a and t =
// 0 instead of a division by zero. tOut may be null.
Vector3 ClosestPointOnSegment(const Vector3& p, const Vector3& a, const Vector3& b, float* tOut) {
  Vector3 ab = b - a;
  float len2 = Dot(ab, ab);
  float t = len2 > 1e-12f ? Mathf::Clamp01(Dot(p - a, ab) / len2) : 0.0f;
  if (tOut) *tOut = t;
  return a + ab * t;
}

// Returns the squared distance, so callers compare it with a squared radius. It finds the best s
// on the first segment, derives t on the second, and solves s again if t had to be clamped.
float SegmentSegmentClosest(const Vector3& p1, const Vector3& q1, const Vector3& p2, const Vector3& q2, Vector3& c1,
                            Vector3& c2) {
  const float eps = 1e-12f;
  Vector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  float s = 0.0f, t = 0.0f;
  if (a <= eps && e <= eps) {
    // both points
  } else if (a <= eps) {
    t = Mathf::Clamp01(f / e);
  } else {
    float c = Dot(d1, r);
    if (e <= eps) {
      s = Mathf::Clamp01(-c / a);
    } else {
      float b = Dot(d1, d2);
      float denom = a * e - b * b;
      // For parallel segments the denominator vanishes and many s are equally good, so 0 is taken
      // and the clamping of t below corrects it.
      s = denom > eps ? Mathf::Clamp01((b * f - c * e) / denom) : 0.0f;
      // For (0,0,0)-(4,0,0) and (1,3,0)-(1,1,0), s = 16/64 = 0.25 and t = 6/4 = 1.5. That is past
      // the end, so t becomes 1 and s is solved again as 4/16 = 0.25, giving points (1,0,0) and
      // (1,1,0).
      t = (b * s + f) / e;
      if (t < 0.0f) {
        t = 0.0f;
        s = Mathf::Clamp01(-c / a);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = Mathf::Clamp01((b - c) / a);
      }
    }
  }
  c1 = p1 + d1 * s;
  c2 = p2 + d2 * t;
  return (c1 - c2).SqrMagnitude();
}

// The axes are orthonormal, so this is a rigid move: lengths and segment parameters found in local
// space hold unchanged in world space.
Vector3 ToBoxLocal(const WorldShape& box, const Vector3& p) {
  Vector3 d = p - box.centre;
  return {Dot(d, box.axis[0]), Dot(d, box.axis[1]), Dot(d, box.axis[2])};
}

Vector3 ClosestPointOnBox(const WorldShape& box, const Vector3& p) {
  return FromBoxLocal(box, ClampToBox(ToBoxLocal(box, p), box.half));
}

// Returns the distance itself, not its square. When the segment touches the box the result is 0
// and both points are the place where it enters.
float SegmentBoxDistance(const Vector3& a, const Vector3& b, const WorldShape& box, Vector3& onSegment,
                         Vector3& onBox) {
  Vector3 la = ToBoxLocal(box, a), lb = ToBoxLocal(box, b);
  float tHit = 0.0f;
  if (LocalSegmentHitsBox(la, lb, box.half, tHit)) {
    onSegment = onBox = a + (b - a) * tHit;
    return 0.0f;
  }
  // The squared distance to a convex set is convex along the segment: a golden-section search
  // converges on the nearest point without a case analysis of the box's features.
  Vector3 d = lb - la;
  float lo = 0.0f, hi = 1.0f;
  // A segment of nearly no length skips the search; the comparison of the ends further down then
  // settles the answer.
  if (d.SqrMagnitude() > 1e-12f) {
    // With this ratio one of the two inner samples can be reused after each cut, so a step costs
    // one new distance. Thirty steps shrink the bracket to about 5e-7 of the segment.
    const float g = 0.618033988f;
    float x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    float f1 = SqDistToBoxLocal(la + d * x1, box.half), f2 = SqDistToBoxLocal(la + d * x2, box.half);
    for (int i = 0; i < 30; ++i) {
      // The minimum cannot lie beyond x2 when f1 is no larger, so the bracket loses its upper part
      // and the old x1 serves as the new x2.
      if (f1 <= f2) {
        hi = x2;
        x2 = x1;
        f2 = f1;
        x1 = hi - g * (hi - lo);
        f1 = SqDistToBoxLocal(la + d * x1, box.half);
      } else {
        lo = x1;
        x1 = x2;
        f1 = f2;
        x2 = lo + g * (hi - lo);
        f2 = SqDistToBoxLocal(la + d * x2, box.half);
      }
    }
  }
  float t = 0.5f * (lo + hi);
  // The ends may be nearer than the bracket's middle when the minimum sits on them.
  float ft = SqDistToBoxLocal(la + d * t, box.half);
  float f0 = SqDistToBoxLocal(la, box.half), fEnd = SqDistToBoxLocal(lb, box.half);
  if (f0 <= ft && f0 <= fEnd) {
    t = 0.0f;
    ft = f0;
  } else if (fEnd < ft) {
    t = 1.0f;
    ft = fEnd;
  }
  Vector3 lp = la + d * t;
  onSegment = a + (b - a) * t;
  onBox = FromBoxLocal(box, ClampToBox(lp, box.half));
  return std::sqrt(ft);
}

// The six face tests below for two upright boxes, with the products of the zero components left
// out: the same sums, so the same answers, for a third of the work.
static bool UprightBoxesOverlap(const WorldShape& a, const WorldShape& b) {
  const float eps = 1e-6f;
  // Both flags guarantee that these axes have no y part and that axis[1] has only a y part, so the
  // mixed products between the two groups are zero.
  const Vector3 &ax = a.axis[0], &az = a.axis[2], &bx = b.axis[0], &bz = b.axis[2];
  const float r00 = ax.x * bx.x + ax.z * bx.z, r02 = ax.x * bz.x + ax.z * bz.z;
  const float r20 = az.x * bx.x + az.z * bx.z, r22 = az.x * bz.x + az.z * bz.z;
  const float r11 = a.axis[1].y * b.axis[1].y;
  const float a00 = std::fabs(r00) + eps, a02 = std::fabs(r02) + eps, a20 = std::fabs(r20) + eps,
              a22 = std::fabs(r22) + eps, a11 = std::fabs(r11) + eps;
  const Vector3 d = b.centre - a.centre;
  const float t0 = d.x * ax.x + d.z * ax.z, t1 = d.y * a.axis[1].y, t2 = d.x * az.x + d.z * az.z;
  const Vector3& ea = a.half;
  const Vector3& eb = b.half;
  // The lone eps terms are what AbsR holds in BoxesOverlap where R is zero. They keep both paths
  // in agreement for boxes that barely touch.
  if (std::fabs(t0) > ea.x + (eb.x * a00 + eb.y * eps + eb.z * a02)) return false;
  if (std::fabs(t1) > ea.y + (eb.x * eps + eb.y * a11 + eb.z * eps)) return false;
  if (std::fabs(t2) > ea.z + (eb.x * a20 + eb.y * eps + eb.z * a22)) return false;
  if (std::fabs(t0 * r00 + t2 * r20) > (ea.x * a00 + ea.y * eps + ea.z * a20) + eb.x) return false;
  if (std::fabs(t1 * r11) > (ea.x * eps + ea.y * a11 + ea.z * eps) + eb.y) return false;
  if (std::fabs(t0 * r02 + t2 * r22) > (ea.x * a02 + ea.y * eps + ea.z * a22) + eb.z) return false;
  return true;
}

// Separating-axis test: one axis on which the projections are apart proves there is no overlap.
// Touching counts as overlap, since only a strictly greater distance rejects.
bool BoxesOverlap(const WorldShape& a, const WorldShape& b) {
  if (a.upright && b.upright) return UprightBoxesOverlap(a, b);
  float R[3][3], AbsR[3][3];
  const float eps = 1e-6f;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      R[i][j] = Dot(a.axis[i], b.axis[j]);
      // When edges are nearly parallel their cross product is almost zero, and rounding alone
      // could seem to show a gap. The small addition prevents that.
      AbsR[i][j] = std::fabs(R[i][j]) + eps;
    }
  }
  Vector3 d = b.centre - a.centre;
  float t[3] = {Dot(d, a.axis[0]), Dot(d, a.axis[1]), Dot(d, a.axis[2])};
  const Vector3& ea = a.half;
  const Vector3& eb = b.half;
  for (int i = 0; i < 3; ++i) {
    float ra = ea[i], rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
    if (std::fabs(t[i]) > ra + rb) return false;
  }
  // Column j of R is b's axis j written in a's frame, so t can be projected on it without going
  // back to world space.
  for (int j = 0; j < 3; ++j) {
    float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j], rb = eb[j];
    if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // The axis is a's edge i crossed with b's edge j. It is not normalised, which is fine
      // because both sides of the comparison scale with its length.
      float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
      float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
      if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

// A capsule or sphere that misses the box grown by its radius is farther than its radius from
// the box: the search for the nearest point is skipped, with the same answer.
static bool SegmentNearBox(const Vector3& p0, const Vector3& p1, const WorldShape& box, float radius) {
  const Vector3 r{radius, radius, radius};
  float t = 0.0f;
  // Only a miss is conclusive. With half 1 and radius 1 the point (1.9,1.9,0) is inside the grown
  // box, yet about 1.27 from the real one, so a hit still needs the exact distance.
  return LocalSegmentHitsBox(ToBoxLocal(box, p0), ToBoxLocal(box, p1), box.half + r, t);
}

// A segment along the box's up axis (an upright capsule beside an upright box): the box is a
// rectangle times a height, so the nearest point is plain. The same distance the search below
// settles on, without its thirty steps.
static bool AlignedSegmentBoxDistance(const Vector3& p0, const Vector3& p1, const WorldShape& box, float& distance) {
  const Vector3 la = ToBoxLocal(box, p0), lb = ToBoxLocal(box, p1);
  // Exact equality is required; otherwise distance is left unset and the caller uses the general
  // search. A sphere passes too, because its two ends are the same point.
  if (la.x != lb.x || la.z != lb.z) return false;
  const float lo = std::fmin(la.y, lb.y), hi = std::fmax(la.y, lb.y);
  Vector3 nearest = la;
  if (hi < -box.half.y) {
    nearest.y = hi;
  } else if (lo > box.half.y) {
    nearest.y = lo;
  } else {
    // The segment reaches the box's height here, so its point closest to 0 is within that height
    // and only x and z can add distance. With lo = 0.4, hi = 3 and half height 1, it picks 0.4.
    nearest.y = Mathf::Clamp(0.0f, lo, hi);  // within the box's height
  }
  distance = std::sqrt(SqDistToBoxLocal(nearest, box.half));
  return true;
}

static bool SegmentWithinOfBox(const Vector3& p0, const Vector3& p1, float radius, const WorldShape& box) {
  float distance = 0.0f;
  // The cheap exact case answers alone when it applies. Otherwise the grown-box test runs first,
  // so that the iterative search is reached only by shapes that are close.
  if (AlignedSegmentBoxDistance(p0, p1, box, distance)) return distance <= radius;
  Vector3 c1, c2;
  return SegmentNearBox(p0, p1, box, radius) && SegmentBoxDistance(p0, p1, box, c1, c2) <= radius;
}

bool ShapesOverlap(const WorldShape& a, const WorldShape& b) {
  if (a.IsBox() && b.IsBox()) return BoxesOverlap(a, b);
  if (a.IsBox()) return SegmentWithinOfBox(b.p0, b.p1, b.radius, a);
  if (b.IsBox()) return SegmentWithinOfBox(a.p0, a.p1, a.radius, b);
  Vector3 c1, c2;
  float r = a.radius + b.radius;
  return SegmentSegmentClosest(a.p0, a.p1, b.p0, b.p1, c1, c2) <= r * r;
}

Vector3 ClosestPointOnShape(const WorldShape& s, const Vector3& p) {
  if (s.IsBox()) return ClosestPointOnBox(s, p);
  Vector3 q = ClosestPointOnSegment(p, s.p0, s.p1);
  Vector3 d = p - q;
  float len = d.Magnitude();
  // A point inside is its own closest point. Returning here also keeps a zero length out of the
  // division below.
  if (len <= s.radius) return p;
  return q + d * (s.radius / len);
}

// Returns a signed gap: positive when apart, negative by the penetration depth. The normal points
// from the shape towards the sphere, and onShape lies on the shape's surface.
float SphereShapeSeparation(const Vector3& centre, float radius, const WorldShape& s, Vector3& normal,
                            Vector3& onShape) {
  if (s.IsBox()) {
    Vector3 l = ToBoxLocal(s, centre);
    Vector3 q = ClampToBox(l, s.half);
    Vector3 d = l - q;
    float len2 = d.SqrMagnitude();
    if (len2 > 1e-12f) {
      float len = std::sqrt(len2);
      normal = (s.axis[0] * d.x + s.axis[1] * d.y + s.axis[2] * d.z) / len;
      onShape = FromBoxLocal(s, q);
      return len - radius;
    }
    // Inside: leave through the nearest face.
    int best = 0;
    // The smallest depth wins, and ties keep the earlier axis. With half (1,2,3) and l (0.5,1.9,0)
    // the depths are 0.5, 0.1 and 3, so the exit is through the y face.
    float bestDepth = s.half.x - std::fabs(l.x);
    for (int i = 1; i < 3; ++i) {
      float depth = s.half[i] - std::fabs(l[i]);
      if (depth < bestDepth) {
        bestDepth = depth;
        best = i;
      }
    }
    normal = s.axis[best] * (l[best] >= 0.0f ? 1.0f : -1.0f);
    onShape = centre + normal * bestDepth;
    // The centre must travel bestDepth to reach the face, and the sphere a further radius to clear
    // it.
    return -bestDepth - radius;
  }
  Vector3 q = ClosestPointOnSegment(centre, s.p0, s.p1);
  Vector3 d = centre - q;
  float len = d.Magnitude();
  if (len > 1e-6f) {
    normal = d / len;
  } else {
    // On the core: any direction across the axis will do; prefer up for a lying capsule.
    Vector3 axis = s.p1 - s.p0;
    // A sphere's core has zero length, fails the second condition and so gets up.
    normal =
        std::fabs(axis.y) > 0.9f * axis.Magnitude() && axis.SqrMagnitude() > 1e-12f ? Vector3::right() : Vector3::up();
  }
  onShape = q + normal * s.radius;
  return len - radius - s.radius;
}

// dir must have unit length, as t is compared with maxDistance and RaySphere relies on it. A ray
// starting inside a shape reports no hit. Read t and normal only after a true result, since t may
// be written before the distance check fails.
bool RayShape(const Vector3& origin, const Vector3& dir, float maxDistance, const WorldShape& s, float& t,
              Vector3& normal) {
  switch (s.type) {
    case Type::Box: {
      Vector3 lo = ToBoxLocal(s, origin);
      Vector3 ld{Dot(dir, s.axis[0]), Dot(dir, s.axis[1]), Dot(dir, s.axis[2])};
      // Starting from minus infinity, not 0, lets an origin inside the box show up as a negative
      // entry, which is rejected below.
      float tEnter = -INFINITY, tExit = INFINITY;
      int axis = -1;
      for (int i = 0; i < 3; ++i) {
        if (std::fabs(ld[i]) < 1e-9f) {
          if (std::fabs(lo[i]) > s.half[i]) return false;
          continue;
        }
        float inv = 1.0f / ld[i];
        float t1 = (-s.half[i] - lo[i]) * inv, t2 = (s.half[i] - lo[i]) * inv;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tEnter) {
          tEnter = t1;
          // The slab entered last is the face that is hit, so its axis is kept for the normal.
          axis = i;
        }
        tExit = std::fmin(tExit, t2);
        if (tEnter > tExit) return false;
      }
      if (axis < 0 || tEnter < 0.0f || tEnter > maxDistance) return false;
      t = tEnter;
      normal = s.axis[axis] * (ld[axis] > 0.0f ? -1.0f : 1.0f);
      return true;
    }
    case Type::Sphere: {
      if (!RaySphere(origin, dir, s.centre, s.radius, t) || t > maxDistance) return false;
      normal = (origin + dir * t - s.centre).Normalized();
      return true;
    }
    case Type::Capsule: {
      Vector3 q = ClosestPointOnSegment(origin, s.p0, s.p1);
      // Needed because RaySphere rejects only origins inside an end sphere. From the middle of the
      // capsule a ray could otherwise strike an end sphere from within.
      if ((origin - q).SqrMagnitude() <= s.radius * s.radius) return false;
      float best = INFINITY;
      float tt;
      // The caps are tested as whole spheres. Their inner halves do no harm, as a ray from outside
      // meets the capsule's side before reaching them and the smallest t wins.
      if (RaySphere(origin, dir, s.p0, s.radius, tt)) best = std::fmin(best, tt);
      if (RaySphere(origin, dir, s.p1, s.radius, tt)) best = std::fmin(best, tt);
      Vector3 axis = s.p1 - s.p0;
      float len = axis.Magnitude();
      if (len > 1e-6f) {
        Vector3 u = axis / len;
        Vector3 m = origin - s.p0;
        // Removing the part along the core reduces the problem to a ray against a circle. The
        // shortened direction is no longer unit length, hence the factor a in the quadratic.
        Vector3 mp = m - u * Dot(m, u), dp = dir - u * Dot(dir, u);
        float a = Dot(dp, dp), b = Dot(mp, dp), c = Dot(mp, mp) - s.radius * s.radius;
        // A ray running along the core can enter only through a cap.
        if (a > 1e-12f) {
          float disc = b * b - a * c;
          if (disc >= 0.0f) {
            tt = (-b - std::sqrt(disc)) / a;
            float along = Dot(m + dir * tt, u);
            // The quadratic describes an endless cylinder, so a hit counts only between the two
            // ends.
            if (tt >= 0.0f && along >= 0.0f && along <= len) best = std::fmin(best, tt);
          }
        }
      }
      if (!(best <= maxDistance)) return false;
      t = best;
      Vector3 p = origin + dir * t;
      normal = (p - ClosestPointOnSegment(p, s.p0, s.p1)).Normalized();
      return true;
    }
  }
  return false;
}

namespace {

// Swept separating axes: each axis bounds the travel interval in which the projections overlap;
// for two boxes the 15 axes describe their Minkowski sum exactly.
bool SweepBoxBox(const WorldShape& a, const Vector3& dir, float maxDistance, const WorldShape& b, float& tOut,
                 Vector3& normal) {
  Vector3 axes[15];
  int n = 0;
  for (int i = 0; i < 3; ++i) axes[n++] = a.axis[i];
  for (int i = 0; i < 3; ++i) axes[n++] = b.axis[i];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      Vector3 c = Vector3::Cross(a.axis[i], b.axis[j]);
      float len2 = c.SqrMagnitude();
      // Parallel edges give a cross product with no usable direction, and the face axes already
      // cover that case. The others are normalised because one of them may become the returned
      // normal.
      if (len2 > 1e-6f) axes[n++] = c / std::sqrt(len2);
    }
  }
  float tEnter = -INFINITY, tExit = INFINITY;
  Vector3 enterAxis = -dir;
  float enterV = -1.0f;
  for (int k = 0; k < n; ++k) {
    const Vector3& L = axes[k];
    float ra = a.half.x * std::fabs(Dot(a.axis[0], L)) + a.half.y * std::fabs(Dot(a.axis[1], L)) +
               a.half.z * std::fabs(Dot(a.axis[2], L));
    float rb = b.half.x * std::fabs(Dot(b.axis[0], L)) + b.half.y * std::fabs(Dot(b.axis[1], L)) +
               b.half.z * std::fabs(Dot(b.axis[2], L));
    // After travelling t the projected centre offset is D - v*t, and the projections overlap while
    // its size is at most R. With D = 5, R = 2 and v = 1 that is from t = 3 to t = 7.
    float D = Dot(b.centre - a.centre, L), R = ra + rb, v = Dot(dir, L);
    if (std::fabs(v) < 1e-9f) {
      if (std::fabs(D) > R) return false;
      continue;
    }
    float t1 = (D - R) / v, t2 = (D + R) / v;
    if (t1 > t2) std::swap(t1, t2);
    // Contact starts only once every axis overlaps, so the latest entry gives both the time and
    // the contact axis.
    if (t1 > tEnter) {
      tEnter = t1;
      enterAxis = L;
      enterV = v;
    }
    tExit = std::fmin(tExit, t2);
    if (tEnter > tExit) return false;
  }
  if (tExit < 0.0f || tEnter > maxDistance) return false;
  tOut = std::fmax(0.0f, tEnter);
  // Turns the axis so that the normal faces against the motion.
  normal = enterV > 0.0f ? -enterAxis : enterAxis;
  return true;
}

// Conservative advancement of a box against a rounded core (point or segment plus radius): the
// closest points give a separating plane, and the box cannot touch before it crosses that gap.
bool SweepBoxRound(const WorldShape& box, const Vector3& dir, float maxDistance, const WorldShape& target, float& tOut,
                   Vector3& normal, Vector3& point) {
  WorldShape moved = box;
  float t = 0.0f;
  for (int iter = 0; iter < 48; ++iter) {
    // Placed from the starting centre each time, so rounding does not build up over the steps.
    moved.centre = box.centre + dir * t;
    Vector3 onSeg, onBox;
    float d = SegmentBoxDistance(target.p0, target.p1, moved, onSeg, onBox);
    float gap = d - target.radius;
    Vector3 n = d > 1e-7f ? (onSeg - onBox) / d : -dir;  // from the box to the target's core
    // Contact is declared at a small remaining gap, because the steps approach the surface without
    // having to land on it.
    if (gap <= 1e-4f) {
      tOut = t;
      normal = -n;
      point = onSeg - n * target.radius;
      return true;
    }
    float approach = Dot(dir, n);
    // Moving along or away from the separating plane never crosses it, so there can be no hit.
    if (approach <= 1e-6f) return false;
    // Only the part of the motion along n closes the gap: a gap of 2 with approach 0.5 allows a
    // step of 4 without passing through the target.
    t += gap / approach;
    if (t > maxDistance) return false;
  }
  return false;
}

}  // namespace

bool SweepBox(const WorldShape& box, const Vector3& dir, float maxDistance, const WorldShape& target, float& t,
              Vector3& normal, Vector3& point) {
  // An initial overlap is settled first, with t = 0 and the normal against the motion, as the
  // sweeps below work from a gap between the shapes.
  if (ShapesOverlap(box, target)) {
    t = 0.0f;
    normal = -dir;
    point = ClosestPointOnShape(target, box.centre);
    return true;
  }
  if (target.IsBox()) {
    if (!SweepBoxBox(box, dir, maxDistance, target, t, normal)) return false;
    // The point reported is the target's nearest point to the box's centre at contact, which picks
    // a single point even when whole faces meet.
    point = ClosestPointOnBox(target, box.centre + dir * t);
    return true;
  }
  return SweepBoxRound(box, dir, maxDistance, target, t, normal, point);
}

}  // namespace bf::phys
