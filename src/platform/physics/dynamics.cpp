// Rigid bodies and the capsule character mover.
//
// Bodies are integrated in the fixed step and collide with the ground plane, with static (and
// kinematic) non-trigger colliders and with each other. Contacts are points: two boxes clip the
// most opposed face against the reference face of least overlap, a box on the ground brings its
// corners, spheres and capsules their core's nearest points. Sequential impulses with friction,
// restitution and speculative margins stop bodies without tunnelling; overlap is pushed out by a
// separate pseudo velocity that adds no energy. Bodies that stay slow for half a second sleep,
// those resting on each other together.
#include <algorithm>
#include <cmath>

#include "platform/base/assert.h"
#include "platform/physics/internal.h"
#include "platform/physics/physics.h"

namespace bf {

using phys::WorldShape;

namespace {

// Each pass handles the contacts one after another, and solving one disturbs those sharing a body
// with it. Many passes are needed because every step starts from zero impulses instead of last
// step's.
constexpr int kVelocityIterations = 30;
constexpr int kPushIterations = 5;
// The share of the overlap beyond the slop that is removed per step. An overlap of 0.055 with a
// step of 0.02 gives a push speed of 0.2 * 0.05 / 0.02 = 0.5, which closes 0.01 in that step.
// kMaxPushSpeed caps this, so deep overlaps come apart gradually instead of bursting.
constexpr float kBaumgarte = 0.2f;
// Overlap up to this depth is left alone, so resting bodies settle lightly in touch instead of
// being pushed apart again and again.
constexpr float kLinearSlop = 0.005f;
constexpr float kMaxPushSpeed = 3.0f;
// Contacts closing slower than this do not bounce, so a body at rest is not kept hopping by the
// speed gravity adds each step.
constexpr float kRestitutionThreshold = 1.0f;
// A body counts as slow only while both its linear and angular speed are under these limits; one
// step above either restarts the count towards kSleepTime.
constexpr float kSleepLinear = 0.08f;
constexpr float kSleepAngular = 0.1f;
constexpr float kSleepTime = 0.5f;
// Rolling resistance: spheres and capsules would otherwise roll on for ever.
constexpr float kRollingDamping = 2.0f;

float Dot(const Vector3& a, const Vector3& b) { return Vector3::Dot(a, b); }
Vector3 Cross(const Vector3& a, const Vector3& b) { return Vector3::Cross(a, b); }

// The inverse inertia is a diagonal in the body's own axes, so a world vector is turned into those
// axes, scaled and turned back. This avoids keeping a world-space tensor up to date as the body
// rotates.
Vector3 ApplyInvInertia(const PhysicsWorld::Impl::BodySlot& b, const Vector3& v) {
  Vector3 local = Quaternion::Inverse(b.pose.rotation) * v;
  return b.pose.rotation * Vector3::Scale(local, b.invInertia);
}

// localCentre already includes the collider's scale, so only rotation and translation are applied
// here.
Vector3 CentreOfMass(const PhysicsWorld::Impl::BodySlot& b) {
  return b.pose.position + b.pose.rotation * b.localCentre;
}

// Two unit tangents that complete n, which must be unit length. Some component of a unit vector is
// at least 1/sqrt(3) = 0.57735; the branch builds t1 from a pair holding such a component, so its
// length is never near zero when normalized. For n = (0, 1, 0) it gives t1 = (0, 0, -1) and t2 =
// (-1, 0, 0).
void Basis(const Vector3& n, Vector3& t1, Vector3& t2) {
  t1 = std::fabs(n.x) >= 0.57735f ? Vector3(n.y, -n.x, 0.0f) : Vector3(0.0f, n.z, -n.y);
  t1 = t1.Normalized();
  t2 = Cross(n, t1);
}

// Bits 0, 1 and 2 of i choose the sign along the three axes: i = 5 is +x, -y, +z.
Vector3 Corner(const WorldShape& b, int i) {
  return b.centre + b.axis[0] * (i & 1 ? b.half.x : -b.half.x) + b.axis[1] * (i & 2 ? b.half.y : -b.half.y) +
         b.axis[2] * (i & 4 ? b.half.z : -b.half.z);
}

// Half the length of the box's shadow on the direction n. Two boxes are apart along n when their
// centres' distance along it exceeds the sum of their reaches.
float Reach(const WorldShape& b, const Vector3& n) {
  return b.half.x * std::fabs(Dot(b.axis[0], n)) + b.half.y * std::fabs(Dot(b.axis[1], n)) +
         b.half.z * std::fabs(Dot(b.axis[2], n));
}

// Two boxes: the separating axis of least overlap gives one normal for the pair (face axes are
// preferred, they hold still from step to step). For a face, the other box's most opposed face is
// clipped against it, which yields the corners of the touching area; edge on edge gives one point.
template <class Emit>
void BoxBoxContacts(const WorldShape& a, const WorldShape& b, float margin, Emit&& emit) {
  // Points from b to a, the direction in which the emitted normals must point too.
  Vector3 d = a.centre - b.centre;
  float bestFace = -INFINITY, bestEdge = -INFINITY;
  int faceOwner = 0, faceIndex = 0;  // owner 0: a's axis, 1: b's
  Vector3 edgeAxis;
  for (int owner = 0; owner < 2; ++owner) {
    const WorldShape& box = owner == 0 ? a : b;
    for (int i = 0; i < 3; ++i) {
      const Vector3& axis = box.axis[i];
      // Positive is a gap along this axis, negative an overlap. The largest value over the axes is
      // the one that separates best or overlaps least.
      float sep = std::fabs(Dot(d, axis)) - Reach(a, axis) - Reach(b, axis);
      // A small bias keeps the same face when two are about as good, so the normal does not flip.
      if (sep > bestFace + (owner == 1 ? 1e-4f : 0.0f)) {
        bestFace = sep;
        faceOwner = owner;
        faceIndex = i;
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      Vector3 c = Cross(a.axis[i], b.axis[j]);
      // Both axes are unit length, so this is the squared sine of their angle: the limit skips
      // pairs within about 0.01 rad, whose cross product is too short to give a reliable
      // direction.
      float len2 = c.SqrMagnitude();
      if (len2 < 1e-4f) continue;  // near-parallel edges: the faces decide
      c = c / std::sqrt(len2);
      float sep = std::fabs(Dot(d, c)) - Reach(a, c) - Reach(b, c);
      if (sep > bestEdge) {
        bestEdge = sep;
        edgeAxis = c;
      }
    }
  }
  // An edge axis must win by a clear 0.01, because it yields a single point where a face yields a
  // whole touching area. When every edge pair was skipped, bestEdge is still minus infinity and
  // the face is used.
  if (bestEdge > bestFace + 0.01f) {
    // A gap of at least the margin along any one axis proves the boxes are that far apart, so
    // there is no contact to report.
    if (bestEdge >= margin) return;
    Vector3 n = Dot(d, edgeAxis) < 0.0f ? -edgeAxis : edgeAxis;  // from b to a
    // An estimate of where the edges cross: halfway between the points of each box nearest to the
    // other's centre.
    Vector3 p = (phys::ClosestPointOnBox(b, a.centre) + phys::ClosestPointOnBox(a, b.centre)) * 0.5f;
    emit(p, n, bestEdge);
    return;
  }
  if (bestFace >= margin) return;

  const WorldShape& ref = faceOwner == 0 ? a : b;
  const WorldShape& inc = faceOwner == 0 ? b : a;
  Vector3 toInc = inc.centre - ref.centre;
  Vector3 nr = ref.axis[faceIndex];
  if (Dot(toInc, nr) < 0.0f) nr = -nr;  // the reference face looks at the incident box
  const int ku = (faceIndex + 1) % 3, kv = (faceIndex + 2) % 3;
  const Vector3 u = ref.axis[ku], v = ref.axis[kv];
  const float hu = ref.half[ku], hv = ref.half[kv];
  // The middle of the reference face. Side distances and depths below are all measured from here.
  const Vector3 fc = ref.centre + nr * ref.half[faceIndex];

  // The incident face belongs to the axis most nearly parallel to the reference normal, with the
  // sign that makes it look back at the reference box.
  int j = 0;
  float most = -1.0f;
  for (int k = 0; k < 3; ++k) {
    float dd = std::fabs(Dot(inc.axis[k], nr));
    if (dd > most) {
      most = dd;
      j = k;
    }
  }
  Vector3 ni = inc.axis[j] * (Dot(inc.axis[j], nr) > 0.0f ? -1.0f : 1.0f);
  Vector3 ic = inc.centre + ni * inc.half[j];
  const int ju = (j + 1) % 3, jv = (j + 2) % 3;
  Vector3 eu = inc.axis[ju] * inc.half[ju], ev = inc.axis[jv] * inc.half[jv];
  // The corners go round the face, so each one and its successor form an edge; the clipping relies
  // on that order.
  Vector3 poly[8] = {ic + eu + ev, ic - eu + ev, ic - eu - ev, ic + eu - ev};
  int count = 4;
  // Clipping a convex polygon by one plane adds at most one corner, so four corners and four sides
  // give at most eight. The checks on out keep rounding from writing past that.
  Vector3 tmp[8];
  // Clip against the four sides of the reference face.
  const Vector3 sideAxis[4] = {u, -u, v, -v};
  const float sideReach[4] = {hu, hu, hv, hv};
  for (int side = 0; side < 4 && count > 0; ++side) {
    int out = 0;
    for (int k = 0; k < count; ++k) {
      const Vector3& p = poly[k];
      const Vector3& q = poly[(k + 1) % count];
      // Signed distances of the edge's ends beyond the side; zero or less is inside.
      float dp = Dot(p - fc, sideAxis[side]) - sideReach[side];
      float dq = Dot(q - fc, sideAxis[side]) - sideReach[side];
      if (dp <= 0.0f && out < 8) tmp[out++] = p;
      // The edge crosses the side, so the crossing point is added. With dp = -1 and dq = 3 the
      // fraction is -1 / -4 = 0.25, a quarter of the way from p to q. Opposite signs also mean the
      // divisor is not zero.
      if ((dp < 0.0f) != (dq < 0.0f) && out < 8) tmp[out++] = p + (q - p) * (dp / (dp - dq));
    }
    count = out;
    for (int k = 0; k < count; ++k) poly[k] = tmp[k];
  }
  // nr points from the reference box to the incident one, which is from a to b when a is the
  // reference, hence the sign change.
  Vector3 n = faceOwner == 0 ? -nr : nr;  // from b to a
  for (int k = 0; k < count; ++k) {
    float sep = Dot(poly[k] - fc, nr);
    if (sep >= margin) continue;
    // The point is placed halfway between the incident corner and the reference face, so neither
    // box is favoured. At a separation of -0.02 the corner moves 0.01 back along nr.
    emit(poly[k] - nr * (sep * 0.5f), n, sep);
  }
}

// Contact points of a moving shape a against a shape b; emit(point, normal from b to a, separation).
template <class Emit>
void ShapeContacts(const WorldShape& a, const WorldShape& b, float margin, Emit&& emit) {
  Vector3 n, on;
  if (a.IsBox()) {
    if (b.IsBox()) {
      BoxBoxContacts(a, b, margin, emit);
      return;
    }
    // A round b against the box a: its ends and the nearest point of its core.
    float sep = phys::SphereShapeSeparation(b.p0, b.radius, a, n, on);
    // The helper's normal points from the box to the sphere, here from a to b, so it is negated to
    // keep the rule of b to a.
    emit(on, -n, sep);
    if (b.type == PhysicsShape::Type::Capsule) {
      sep = phys::SphereShapeSeparation(b.p1, b.radius, a, n, on);
      emit(on, -n, sep);
      Vector3 onSeg, onBox;
      float d = phys::SegmentBoxDistance(b.p0, b.p1, a, onSeg, onBox);
      float t = 0.0f;
      phys::ClosestPointOnSegment(onSeg, b.p0, b.p1, &t);
      // The inner point counts only when it lies away from both ends, as the ends have already
      // given their contacts. A core touching the box has d near zero and no usable direction, so
      // it relies on the end contacts.
      if (d > 1e-6f && t > 0.02f && t < 0.98f) emit(onBox, (onBox - onSeg) / d, d - b.radius);
    }
    return;
  }
  // A round a: its ends against b, and the nearest point of its core.
  float sep = phys::SphereShapeSeparation(a.p0, a.radius, b, n, on);
  emit(on, n, sep);
  if (a.type != PhysicsShape::Type::Capsule) return;
  sep = phys::SphereShapeSeparation(a.p1, a.radius, b, n, on);
  emit(on, n, sep);
  // For a capsule a, the two ends miss a narrow obstacle that touches only the middle, so the
  // closest point between the cores is tested as well.
  Vector3 c1, c2;
  float d;
  if (b.IsBox()) {
    d = phys::SegmentBoxDistance(a.p0, a.p1, b, c1, c2);
  } else {
    // The helper returns a squared distance. A sphere b is passed as a segment too, so its p0 and
    // p1 must both be valid.
    d = std::sqrt(phys::SegmentSegmentClosest(a.p0, a.p1, b.p0, b.p1, c1, c2));
  }
  float t = 0.0f;
  phys::ClosestPointOnSegment(c1, a.p0, a.p1, &t);
  if (d > 1e-6f && t > 0.02f && t < 0.98f) {
    Vector3 dir = (c1 - c2) / d;
    // The point lies on b's surface, and both radii come off the distance between cores. When b is
    // a box its radius has to be zero for this to hold.
    emit(c2 + dir * b.radius, dir, d - a.radius - b.radius);
  }
}

template <class Emit>
void GroundContacts(const WorldShape& a, float height, Emit&& emit) {
  const Vector3 up = Vector3::up();
  if (a.IsBox()) {
    // All eight corners are offered; the caller's margin test keeps those near the ground. A box
    // lying flat thus gets its four lower corners, enough to stop it tipping.
    for (int i = 0; i < 8; ++i) {
      Vector3 p = Corner(a, i);
      emit(p, up, p.y - height);
    }
    return;
  }
  // The lowest point of a sphere is straight below its centre: at height 1.2 with radius 0.5 over
  // ground at 0 the separation is 0.7.
  emit(a.p0 - up * a.radius, up, a.p0.y - a.radius - height);
  if (a.type == PhysicsShape::Type::Capsule) emit(a.p1 - up * a.radius, up, a.p1.y - a.radius - height);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bodies

void PhysicsWorld::Impl::UpdateMass(BodySlot& b) {
  // The floor keeps the inverse mass finite for a zero or negative mass. The clamped value is
  // stored back, so later readers of the mass agree with invMass.
  b.mass = std::fmax(b.mass, 1e-6f);
  b.invMass = 1.0f / b.mass;
  float m = b.mass;
  Vector3 inertia{0.1f * m, 0.1f * m, 0.1f * m};  // a 0.5 sphere when there is no shape
  b.localCentre = Vector3::zero();
  if (b.collider >= 0) {
    const ColliderSlot& c = colliders[static_cast<size_t>(b.collider)];
    b.localCentre = Vector3::Scale(c.pose.scale, c.shape.centre);
    const WorldShape& w = c.world;
    switch (c.shape.type) {
      case PhysicsShape::Type::Box: {
        // Full edge lengths, as the box formula expects. A box of 1 x 2 x 1 with mass 12 gets 5, 2
        // and 5: it turns most easily about its long axis.
        Vector3 s = w.half * 2.0f;
        inertia = {m * (s.y * s.y + s.z * s.z) / 12.0f, m * (s.x * s.x + s.z * s.z) / 12.0f,
                   m * (s.x * s.x + s.y * s.y) / 12.0f};
        break;
      }
      case PhysicsShape::Type::Sphere: {
        float i = 0.4f * m * w.radius * w.radius;
        inertia = {i, i, i};
        break;
      }
      case PhysicsShape::Type::Capsule: {
        // A solid cylinder of the capsule's full length is close enough.
        float r = w.radius, h = (w.p1 - w.p0).Magnitude() + 2.0f * r;
        // The long axis is local y. With radius 0.5, a core of length 1 and mass 12, h is 2, which
        // gives 4.75 about the side axes and 1.5 about y.
        float side = m * (3.0f * r * r + h * h) / 12.0f;
        inertia = {side, 0.5f * m * r * r, side};
        break;
      }
    }
  }
  // An inertia of practically zero becomes an inverse of zero, so the body does not turn about
  // that axis instead of spinning without limit.
  auto inv = [](float v) { return v > 1e-12f ? 1.0f / v : 0.0f; };
  b.invInertia = {inv(inertia.x), inv(inertia.y), inv(inertia.z)};
}

// Copies the whole pose, scale included, so the body's pose must carry the collider's scale;
// CreateBody takes it from there. Refresh follows because the world shape and bounds used for
// contacts derive from the pose.
void PhysicsWorld::Impl::WriteBack(int32_t bodyIndex) {
  BodySlot& b = bodies[static_cast<size_t>(bodyIndex)];
  if (b.collider < 0) return;
  ColliderSlot& c = colliders[static_cast<size_t>(b.collider)];
  c.pose = b.pose;
  Refresh(b.collider);
}

// Collects the contacts of one awake body for this step into bodyContacts. Anything that does not
// move under impulses, such as the ground, static and kinematic colliders, is recorded as b = -1,
// which the solver treats as infinitely heavy.
void PhysicsWorld::Impl::GatherBodyContacts(int32_t bodyIndex, float dt) {
  BodySlot& body = bodies[static_cast<size_t>(bodyIndex)];
  if (body.collider < 0) return;
  const ColliderSlot& self = colliders[static_cast<size_t>(body.collider)];
  if (!self.enabled || self.isTrigger || !std::isfinite(self.bounds.min.x)) return;
  Vector3 ext = (self.bounds.max - self.bounds.min) * 0.5f;
  // The largest half extent stands in for the distance of the surface from the centre, turning
  // angular speed into surface speed. A body moving at 10 without spin gets a margin of 10 * 0.02
  // + 0.02 = 0.22 at a step of 0.02.
  float reach = std::max(ext.x, std::max(ext.y, ext.z));
  // Speculative margin: whatever the body can reach this step counts as a contact already.
  float margin = (body.velocity.Magnitude() + body.angularVelocity.Magnitude() * reach) * dt + 0.02f;
  float friction = body.friction, restitution = body.restitution;

  auto add = [&](int32_t other, const Vector3& point, const Vector3& normal, float sep, float otherFriction,
                 float otherRestitution, float pairMargin) {
    // Written as a negated comparison so that a NaN separation is dropped too.
    if (!(sep < pairMargin)) return;
    BodyContact c{};
    c.a = bodyIndex;
    c.b = other;
    c.point = point;
    c.normal = normal;
    c.separation = sep;
    // The geometric mean: 0.9 against 0.4 gives 0.6, and a frictionless side makes the whole
    // contact frictionless. Restitution takes the larger value, so one bouncy side is enough.
    c.friction = std::sqrt(friction * otherFriction);
    c.restitution = std::max(restitution, otherRestitution);
    bodyContacts.push_back(c);
  };

  if (world->groundEnabled_) {
    GroundContacts(self.world, world->groundHeight_,
                   [&](const Vector3& p, const Vector3& n, float sep) { add(-1, p, n, sep, 0.6f, 0.0f, margin); });
  }

  phys::Aabb box = self.bounds;
  Vector3 grow{margin, margin, margin};
  box.min -= grow;
  box.max += grow;
  // The grid is asked with the grown bounds, otherwise a collider just ahead of a fast body would
  // not be found before the body reaches it.
  grid.Query(box, [&](int32_t j) {
    if (j == body.collider) return;
    const ColliderSlot& o = colliders[static_cast<size_t>(j)];
    if (o.isTrigger || !world->LayersCollide(self.layer, o.layer) || SameGroup(self, o)) return;
    if (Ignored(body.collider, j)) return;
    int32_t other = -1;
    float pairMargin = margin;
    float otherFriction = 0.6f, otherRestitution = 0.0f;
    if (o.body >= 0) {
      BodySlot& ob = bodies[static_cast<size_t>(o.body)];
      if (o.body == bodyIndex) return;  // a second collider of the same body
      otherFriction = ob.friction;
      otherRestitution = ob.restitution;
      // A kinematic body lends its friction and restitution but leaves other at -1, so it pushes
      // back without being moved.
      if (!ob.kinematic) {
        // Of two awake bodies the one with the lower index records the pair; recording it twice
        // would solve it twice. A sleeping body has no turn of its own, so it is accepted whatever
        // its index.
        if (!ob.sleeping && o.body < bodyIndex) return;  // the other side gathers this pair
        other = o.body;
        float oreach = (o.bounds.max - o.bounds.min).Magnitude() * 0.5f;
        // Both bodies may close the gap, so the other's possible travel is added to the margin of
        // this pair.
        pairMargin += (ob.velocity.Magnitude() + ob.angularVelocity.Magnitude() * oreach) * dt;
      }
    }
    phys::Aabb ob = o.bounds;
    Vector3 g2{pairMargin, pairMargin, pairMargin};
    ob.min -= g2;
    ob.max += g2;
    if (!ob.Overlaps(self.bounds)) return;
    // Marks where this pair's contacts begin, so they can be changed below once it is known
    // whether the sleeper wakes.
    size_t first = bodyContacts.size();
    ShapeContacts(self.world, o.world, pairMargin, [&](const Vector3& p, const Vector3& n, float sep) {
      add(other, p, n, sep, otherFriction, otherRestitution, pairMargin);
    });
    if (other >= 0 && bodyContacts.size() > first) {
      BodySlot& ob2 = bodies[static_cast<size_t>(other)];
      if (ob2.sleeping) {
        // A slow touch leaves a sleeping body asleep, as if it were static.
        if (body.velocity.SqrMagnitude() > 0.04f || body.angularVelocity.SqrMagnitude() > 0.04f) {
          // The body goes on woken and not straight into awake, because SimulateBodies is walking
          // that list and has to adjust its position in it. The limit of 0.04 is a speed of 0.2
          // squared.
          ob2.sleeping = false;
          ob2.sleepTimer = 0.0f;
          woken.push_back(other);
        } else {
          for (size_t k = first; k < bodyContacts.size(); ++k) bodyContacts[k].b = -1;
        }
      }
    }
  });
}

// One fixed step: forces and drag change the velocities, contacts are gathered from the old poses,
// impulses correct the velocities, a second solver finds the push out of overlap, and only then do
// poses move. Contacts must be gathered after the forces, since their margins depend on the new
// velocities.
void PhysicsWorld::Impl::SimulateBodies(float dt) {
  const Vector3 g = world->gravity_;
  // The bodies that move this step, in slot order: the passes below skip the rest without looking.
  awake.clear();
  const int32_t n = static_cast<int32_t>(bodies.size());
  for (int32_t i = 0; i < n; ++i) {
    BodySlot& b = bodies[static_cast<size_t>(i)];
    if (!b.alive) continue;
    if (b.kinematic || b.sleeping) {
      // Forces are dropped here, so they do not pile up and strike all at once when the body
      // starts moving again.
      b.force = b.torque = Vector3::zero();
      continue;
    }
    awake.push_back(i);
    if (b.useGravity) b.velocity += g * dt;
    b.velocity += b.force * (b.invMass * dt);
    b.angularVelocity += ApplyInvInertia(b, b.torque) * dt;
    b.force = b.torque = Vector3::zero();
    // This form stays between 0 and 1 for any drag of zero or more, so strong drag can stop a body
    // but not reverse it. A drag of 1 at a step of 0.02 keeps 1 / 1.02 of the velocity.
    b.velocity *= 1.0f / (1.0f + b.drag * dt);
    b.angularVelocity *= 1.0f / (1.0f + b.angularDrag * dt);
    float w2 = b.angularVelocity.SqrMagnitude();
    if (w2 > b.maxAngularVelocity * b.maxAngularVelocity) {
      b.angularVelocity *= b.maxAngularVelocity / std::sqrt(w2);
    }
  }
  if (awake.empty()) return;

  bodyContacts.clear();
  for (size_t k = 0; k < awake.size(); ++k) {
    woken.clear();
    GatherBodyContacts(awake[k], dt);
    // A body woken by this one moves this step as well, and gathers its own contacts if its turn
    // is still to come.
    for (int32_t i : woken) {
      // awake stays sorted by slot. An insertion at or before k shifts the current body up by one,
      // so k follows it or that body would gather twice: with {2, 5} and k = 0, waking 1 gives {1,
      // 2, 5} and k = 1, and the loop goes on to 5. Waking 4 instead inserts it behind k and its
      // turn comes next.
      auto at = std::lower_bound(awake.begin(), awake.end(), i);
      if (at - awake.begin() <= static_cast<std::ptrdiff_t>(k)) ++k;
      awake.insert(at, i);
    }
  }

  // Equal and opposite impulses: the normal runs from b to a, so a positive normal impulse drives
  // a away from b. A b of -1 takes nothing.
  auto apply = [&](BodyContact& c, const Vector3& impulse) {
    BodySlot& A = bodies[static_cast<size_t>(c.a)];
    A.velocity += impulse * A.invMass;
    A.angularVelocity += ApplyInvInertia(A, Cross(c.rA, impulse));
    if (c.b >= 0) {
      BodySlot& B = bodies[static_cast<size_t>(c.b)];
      B.velocity -= impulse * B.invMass;
      B.angularVelocity -= ApplyInvInertia(B, Cross(c.rB, impulse));
    }
  };
  // The velocity of a's contact point as seen from b's. Along the normal, positive is parting and
  // negative is closing.
  auto relative = [&](const BodyContact& c) {
    const BodySlot& A = bodies[static_cast<size_t>(c.a)];
    Vector3 rel = A.velocity + Cross(A.angularVelocity, c.rA);
    if (c.b >= 0) {
      const BodySlot& B = bodies[static_cast<size_t>(c.b)];
      rel -= B.velocity + Cross(B.angularVelocity, c.rB);
    }
    return rel;
  };

  // Prepare.
  for (BodyContact& c : bodyContacts) {
    const BodySlot& A = bodies[static_cast<size_t>(c.a)];
    // Lever arms run from the centre of mass, not from the pose's position, because that is the
    // point a free body turns about.
    c.rA = c.point - CentreOfMass(A);
    const BodySlot* B = c.b >= 0 ? &bodies[static_cast<size_t>(c.b)] : nullptr;
    if (B) c.rB = c.point - CentreOfMass(*B);
    Basis(c.normal, c.t1, c.t2);
    // The impulse needed to change the relative speed along dir by one, counting both movement and
    // rotation. A mass of 2 struck through its centre against something static has k = 0.5 and so
    // gives 2; an off-centre hit gives less, as part of the change comes from spin.
    auto effMass = [&](const Vector3& dir) {
      float k = A.invMass + Dot(dir, Cross(ApplyInvInertia(A, Cross(c.rA, dir)), c.rA));
      if (B) k += B->invMass + Dot(dir, Cross(ApplyInvInertia(*B, Cross(c.rB, dir)), c.rB));
      return k > 1e-12f ? 1.0f / k : 0.0f;
    };
    c.normalMass = effMass(c.normal);
    c.tangentMass1 = effMass(c.t1);
    c.tangentMass2 = effMass(c.t2);
    Vector3 rel = A.velocity + Cross(A.angularVelocity, c.rA);
    if (B) rel -= B->velocity + Cross(B->angularVelocity, c.rB);
    // The closing speed is taken before any impulse, since the bounce must depend on the speed of
    // impact. The target set next is the lowest normal speed allowed: a gap of 0.1 at a step of
    // 0.02 permits -5, which just closes the gap.
    float vn = Dot(rel, c.normal);
    // Overlap is pushed out through a separate pseudo velocity, so the push adds no energy.
    c.target = c.separation > 0.0f ? -c.separation / dt : 0.0f;
    c.bias = std::fmin(kMaxPushSpeed, kBaumgarte * std::fmax(0.0f, -c.separation - kLinearSlop) / dt);
    c.pushImpulse = 0.0f;
    // The bounce applies only when the body would actually reach the surface in this step. With vn
    // = -6, restitution 0.5, a gap of 0.1 and a step of 0.02, it would travel 0.12, so the target
    // rises from -5 to 3.
    if (vn < -kRestitutionThreshold && c.separation < -vn * dt) c.target = std::fmax(c.target, -c.restitution * vn);
    c.normalImpulse = c.tangentImpulse1 = c.tangentImpulse2 = 0.0f;
  }

  for (int it = 0; it < kVelocityIterations; ++it) {
    for (BodyContact& c : bodyContacts) {
      float vn = Dot(relative(c), c.normal);
      float lambda = c.normalMass * (c.target - vn);
      // The clamp is on the running total, not on this pass's share, so a later pass can take back
      // what an earlier one overdid while the contact still never pulls. From a total of 5, a
      // change of -2 leaves 3; a change of -8 leaves 0 and applies only -5.
      float total = std::fmax(0.0f, c.normalImpulse + lambda);
      lambda = total - c.normalImpulse;
      c.normalImpulse = total;
      apply(c, c.normal * lambda);

      // Friction follows the normal impulse so that its limit uses the latest load. The relative
      // velocity is read again because the impulse just applied has changed it.
      float maxFriction = c.friction * c.normalImpulse;
      Vector3 rel = relative(c);
      float l1 = -c.tangentMass1 * Dot(rel, c.t1);
      // Each tangent is clamped on its own, again by running total, so the limit is a square
      // around the contact point and not a circle.
      float t1 = Mathf::Clamp(c.tangentImpulse1 + l1, -maxFriction, maxFriction);
      l1 = t1 - c.tangentImpulse1;
      c.tangentImpulse1 = t1;
      float l2 = -c.tangentMass2 * Dot(rel, c.t2);
      float t2 = Mathf::Clamp(c.tangentImpulse2 + l2, -maxFriction, maxFriction);
      l2 = t2 - c.tangentImpulse2;
      c.tangentImpulse2 = t2;
      apply(c, c.t1 * l1 + c.t2 * l2);
    }
  }

  // The counterpart of apply for the pseudo velocities; the real velocities stay untouched.
  auto applyPush = [&](BodyContact& c, const Vector3& impulse) {
    BodySlot& A = bodies[static_cast<size_t>(c.a)];
    A.pushVelocity += impulse * A.invMass;
    A.pushAngular += ApplyInvInertia(A, Cross(c.rA, impulse));
    if (c.b >= 0) {
      BodySlot& B = bodies[static_cast<size_t>(c.b)];
      B.pushVelocity -= impulse * B.invMass;
      B.pushAngular -= ApplyInvInertia(B, Cross(c.rB, impulse));
    }
  };
  for (int it = 0; it < kPushIterations; ++it) {
    for (BodyContact& c : bodyContacts) {
      // Only overlap deeper than the slop has a bias; gaps and light touches need no push.
      if (c.bias <= 0.0f) continue;
      const BodySlot& A = bodies[static_cast<size_t>(c.a)];
      Vector3 rel = A.pushVelocity + Cross(A.pushAngular, c.rA);
      if (c.b >= 0) {
        const BodySlot& B = bodies[static_cast<size_t>(c.b)];
        rel -= B.pushVelocity + Cross(B.pushAngular, c.rB);
      }
      float lambda = c.normalMass * (c.bias - Dot(rel, c.normal));
      float total = std::fmax(0.0f, c.pushImpulse + lambda);
      lambda = total - c.pushImpulse;
      c.pushImpulse = total;
      applyPush(c, c.normal * lambda);
    }
  }

  for (const BodyContact& c : bodyContacts) {
    // A speculative contact that was never reached carries no impulse and does not count as
    // touching, so a body flying past a wall gets no rolling damping.
    if (c.normalImpulse <= 0.0f) continue;
    bodies[static_cast<size_t>(c.a)].touching = true;
    if (c.b >= 0) bodies[static_cast<size_t>(c.b)].touching = true;
  }

  for (int32_t i : awake) {
    BodySlot& b = bodies[static_cast<size_t>(i)];
    if (b.touching) {
      b.angularVelocity *= 1.0f / (1.0f + kRollingDamping * dt);
      b.touching = false;
    }
    // The centre of mass is what moves in a straight line. The position is worked out again from
    // it after the rotation, otherwise a body with an offset centre would swing about its origin.
    Vector3 com = CentreOfMass(b) + (b.velocity + b.pushVelocity) * dt;
    const Vector3 w = b.angularVelocity + b.pushAngular;
    // The push acts on the pose for this one step and is then cleared, so separated bodies do not
    // keep drifting apart.
    b.pushVelocity = b.pushAngular = Vector3::zero();
    // First-order integration: the orientation grows by half the step times the angular velocity,
    // as a quaternion, times the orientation. That lengthens the quaternion slightly, hence the
    // normalizing each step.
    Quaternion spin = Quaternion(w.x, w.y, w.z, 0.0f) * b.pose.rotation;
    Quaternion& q = b.pose.rotation;
    q = Quaternion(q.x + 0.5f * dt * spin.x, q.y + 0.5f * dt * spin.y, q.z + 0.5f * dt * spin.z,
                   q.w + 0.5f * dt * spin.w)
            .Normalized();
    b.pose.position = com - q * b.localCentre;

    // Only the real velocities are judged; being pushed out of overlap does not keep a body awake.
    if (b.velocity.SqrMagnitude() < kSleepLinear * kSleepLinear &&
        b.angularVelocity.SqrMagnitude() < kSleepAngular * kSleepAngular) {
      b.sleepTimer += dt;
    } else {
      b.sleepTimer = 0.0f;
    }
    WriteBack(i);
  }
  // Bodies resting on each other fall asleep together: the restlessness of one keeps its
  // neighbours awake, one contact further every step.
  for (const BodyContact& c : bodyContacts) {
    if (c.b < 0) continue;
    BodySlot& A = bodies[static_cast<size_t>(c.a)];
    BodySlot& B = bodies[static_cast<size_t>(c.b)];
    // The smaller timer wins, so a restless body resets the ones it touches. Contacts with b = -1
    // are skipped, since something static has no timer.
    float t = std::fmin(A.sleepTimer, B.sleepTimer);
    A.sleepTimer = B.sleepTimer = t;
  }
  for (int32_t i : awake) {
    BodySlot& b = bodies[static_cast<size_t>(i)];
    if (b.sleepTimer < kSleepTime) continue;
    b.sleeping = true;
    // Leftover speed is cleared, so the body does not resume an old drift when it is woken.
    b.velocity = b.angularVelocity = Vector3::zero();
  }
}

// Takes a free slot or adds one and attaches the collider, if one is given. A collider that no
// longer exists or already has a body gives a null id, checked before a slot is taken so that
// failure changes nothing.
BodyId PhysicsWorld::CreateBody(const BodyDef& def) {
  Impl& w = *impl_;
  Impl::ColliderSlot* c = nullptr;
  if (!def.collider.IsNull()) {
    c = w.Get(def.collider);
    if (!c || c->body >= 0) return {};
  }
  int32_t index;
  if (w.freeBody >= 0) {
    index = w.freeBody;
    w.freeBody = w.bodies[static_cast<size_t>(index)].nextFree;
  } else {
    index = static_cast<int32_t>(w.bodies.size());
    // Adding a slot may move the whole array, so pointers to other bodies do not survive this
    // call; b is taken only afterwards.
    w.bodies.emplace_back();
    // Two boxes bring up to 16 contact points; a crowded pile rarely averages more than 32 a body.
    size_t contacts = std::max<size_t>(256, w.bodies.capacity() * 32);
    if (w.bodyContacts.capacity() < contacts) w.bodyContacts.reserve(contacts);
    if (w.awake.capacity() < w.bodies.capacity()) w.awake.reserve(w.bodies.capacity());
    if (w.woken.capacity() < w.bodies.capacity()) w.woken.reserve(w.bodies.capacity());
  }
  Impl::BodySlot& b = w.bodies[static_cast<size_t>(index)];
  uint32_t generation = b.generation;
  BF_ASSERT(!b.alive && generation != 0, "a body slot is handed out only while free, with a live generation");
  // The slot is reset to defaults but keeps its generation, which is what tells ids of earlier
  // bodies in this slot from the new one.
  b = Impl::BodySlot{};
  b.generation = generation;
  b.alive = true;
  b.mass = def.mass;
  b.kinematic = def.isKinematic;
  b.useGravity = def.useGravity;
  b.drag = def.drag;
  b.angularDrag = def.angularDrag;
  b.maxAngularVelocity = def.maxAngularVelocity;
  b.friction = def.friction;
  b.restitution = def.restitution;
  b.velocity = def.velocity;
  b.angularVelocity = def.angularVelocity;
  if (c) {
    c->body = index;
    b.collider = static_cast<int32_t>(def.collider.index);
    // With a collider its pose wins and def.pose is ignored, so body and collider start out
    // agreeing.
    b.pose = c->pose;
  } else {
    b.pose = def.pose;
  }
  // Must come after the mass and the collider are set, since the inertia depends on both.
  w.UpdateMass(b);
  return {static_cast<uint32_t>(index), b.generation};
}

// The collider is only detached and stays in the world, where it then acts as a static one.
// Raising the generation makes existing ids of this body stale; zero is skipped because CreateBody
// requires a live generation to be non-zero.
void PhysicsWorld::DestroyBody(BodyId id) {
  Impl& w = *impl_;
  Impl::BodySlot* b = w.Get(id);
  if (!b) return;
  if (b->collider >= 0) w.colliders[static_cast<size_t>(b->collider)].body = -1;
  b->alive = false;
  ++b->generation;
  if (b->generation == 0) b->generation = 1;
  b->nextFree = w.freeBody;
  w.freeBody = static_cast<int32_t>(id.index);
}

bool PhysicsWorld::IsValid(BodyId id) const { return impl_->Get(id) != nullptr; }

BodyId PhysicsWorld::GetBody(ColliderId id) const {
  const Impl::ColliderSlot* c = impl_->Get(id);
  if (!c || c->body < 0) return {};
  return {static_cast<uint32_t>(c->body), impl_->bodies[static_cast<size_t>(c->body)].generation};
}

PhysicsPose PhysicsWorld::GetBodyPose(BodyId id) const {
  const Impl::BodySlot* b = impl_->Get(id);
  return b ? b->pose : PhysicsPose{};
}

// With a collider the change goes through SetPose, as the collider must move too. Without one the
// pose is set here and the body is woken.
void PhysicsWorld::SetBodyPose(BodyId id, const PhysicsPose& pose) {
  Impl::BodySlot* b = impl_->Get(id);
  if (!b) return;
  if (b->collider >= 0) {
    SetPose(impl_->IdOf(b->collider), pose);
    return;
  }
  b->pose = pose;
  b->sleeping = false;
  b->sleepTimer = 0.0f;
}

void PhysicsWorld::SetKinematic(BodyId id, bool kinematic) {
  Impl::BodySlot* b = impl_->Get(id);
  // Setting the current value again does nothing, so it does not wake a sleeping body.
  if (!b || b->kinematic == kinematic) return;
  b->kinematic = kinematic;
  b->sleeping = false;
  b->sleepTimer = 0.0f;
}

bool PhysicsWorld::IsKinematic(BodyId id) const {
  const Impl::BodySlot* b = impl_->Get(id);
  return b && b->kinematic;
}

void PhysicsWorld::SetUseGravity(BodyId id, bool useGravity) {
  if (Impl::BodySlot* b = impl_->Get(id)) {
    b->useGravity = useGravity;
    // A sleeping body is not integrated, so without waking it the change would go unnoticed.
    b->sleeping = false;
  }
}

void PhysicsWorld::SetMass(BodyId id, float mass) {
  if (Impl::BodySlot* b = impl_->Get(id)) {
    b->mass = mass;
    // The inverse mass and inertia both scale with the mass and would be out of date without this.
    impl_->UpdateMass(*b);
  }
}

void PhysicsWorld::SetDrag(BodyId id, float drag, float angularDrag) {
  if (Impl::BodySlot* b = impl_->Get(id)) {
    b->drag = drag;
    b->angularDrag = angularDrag;
  }
}

void PhysicsWorld::SetVelocity(BodyId id, const Vector3& v) {
  if (Impl::BodySlot* b = impl_->Get(id)) {
    b->velocity = v;
    b->sleeping = false;
    b->sleepTimer = 0.0f;
  }
}

Vector3 PhysicsWorld::GetVelocity(BodyId id) const {
  const Impl::BodySlot* b = impl_->Get(id);
  return b ? b->velocity : Vector3{};
}

void PhysicsWorld::SetAngularVelocity(BodyId id, const Vector3& w) {
  if (Impl::BodySlot* b = impl_->Get(id)) {
    b->angularVelocity = w;
    b->sleeping = false;
    b->sleepTimer = 0.0f;
  }
}

Vector3 PhysicsWorld::GetAngularVelocity(BodyId id) const {
  const Impl::BodySlot* b = impl_->Get(id);
  return b ? b->angularVelocity : Vector3{};
}

// Force and Acceleration are summed up until the next step, which multiplies them by its length
// and clears them; Impulse and VelocityChange act at once. On a mass of 2 with a step of 0.02, 10
// as a Force adds 0.1 to the speed and 10 as an Impulse adds 5.
void PhysicsWorld::AddForce(BodyId id, const Vector3& force, ForceMode mode) {
  Impl::BodySlot* b = impl_->Get(id);
  if (!b || b->kinematic) return;
  switch (mode) {
    case ForceMode::Force:
      b->force += force;
      break;
    case ForceMode::Acceleration:
      // The mass cancels against the inverse mass used in the step, so every body gains the same
      // speed.
      b->force += force * b->mass;
      break;
    case ForceMode::Impulse:
      b->velocity += force * b->invMass;
      break;
    case ForceMode::VelocityChange:
      b->velocity += force;
      break;
  }
  b->sleeping = false;
  b->sleepTimer = 0.0f;
}

void PhysicsWorld::AddTorque(BodyId id, const Vector3& torque, ForceMode mode) {
  Impl::BodySlot* b = impl_->Get(id);
  if (!b || b->kinematic) return;
  switch (mode) {
    case ForceMode::Force:
      b->torque += torque;
      break;
    case ForceMode::Acceleration:
      // Applied at once for one fixed step, unlike the linear case: the torque sum goes through
      // the inverse inertia, which would have to be undone first.
      b->angularVelocity += torque * fixedStep_;
      break;
    case ForceMode::Impulse:
      b->angularVelocity += ApplyInvInertia(*b, torque);
      break;
    case ForceMode::VelocityChange:
      b->angularVelocity += torque;
      break;
  }
  float w2 = b->angularVelocity.SqrMagnitude();
  // Scales the vector to the limit and keeps its axis. SimulateBodies clamps as well, but a caller
  // reading the velocity before then sees the limited value.
  if (w2 > b->maxAngularVelocity * b->maxAngularVelocity) b->angularVelocity *= b->maxAngularVelocity / std::sqrt(w2);
  b->sleeping = false;
  b->sleepTimer = 0.0f;
}

bool PhysicsWorld::IsSleeping(BodyId id) const {
  const Impl::BodySlot* b = impl_->Get(id);
  return b && b->sleeping;
}

void PhysicsWorld::WakeUp(BodyId id) {
  if (Impl::BodySlot* b = impl_->Get(id)) {
    b->sleeping = false;
    b->sleepTimer = 0.0f;
  }
}

// ---------------------------------------------------------------------------------------------
// Character mover

namespace {

// The mover's capsule stands along world up whatever the collider's rotation, which affects only
// the offset of its centre.
struct UprightCapsule {
  Vector3 offset;  // from the owner's position to the capsule's centre
  float radius;
  float halfSegment;
};

UprightCapsule CapsuleOf(const PhysicsWorld::Impl::ColliderSlot& c) {
  Vector3 s{std::fabs(c.pose.scale.x), std::fabs(c.pose.scale.y), std::fabs(c.pose.scale.z)};
  UprightCapsule u;
  u.offset = c.pose.rotation * Vector3::Scale(c.pose.scale, c.shape.centre);
  u.radius = std::fabs(c.shape.radius) * std::fmax(s.x, s.z);
  // Half the distance between the centres of the two end spheres. Height 2 and radius 0.5 give
  // 0.5; a height below twice the radius gives 0, so the capsule becomes a sphere.
  u.halfSegment = std::fmax(0.0f, std::fabs(c.shape.height) * s.y * 0.5f - u.radius);
  return u;
}

}  // namespace

// Moves position out of everything the capsule overlaps, in at most four rounds, since leaving one
// obstacle can lead into another. The flags are only ever raised here; clearing them is up to
// Move.
void PhysicsWorld::Impl::ResolveCharacter(CharacterSlot& ch, Vector3& position, bool& grounded, bool& hitSides) {
  const int32_t selfIndex = ch.collider;
  const ColliderSlot& self = colliders[static_cast<size_t>(selfIndex)];
  const UprightCapsule cap = CapsuleOf(self);
  const float skin = ch.skinWidth;
  const Vector3 up = Vector3::up();
  for (int iter = 0; iter < 4; ++iter) {
    bool pushed = false;
    auto push = [&](const Vector3& n, float sep) {
      // Anything within the skin counts as a touch for the flags, but only real overlap moves the
      // character. That lets it stand at a separation of exactly zero and still be grounded.
      if (sep >= skin) return;
      if (n.y >= ch.minFloorNormalY) {
        grounded = true;
      } else if (n.y > -ch.minFloorNormalY) {
        hitSides = true;
      }
      if (sep >= 0.0f) return;
      // Floors lift the character straight up, so it stands on slopes instead of sliding down.
      if (n.y >= ch.minFloorNormalY) {
        // Rising by h gains h * n.y of separation, so the lift is the overlap divided by n.y: an
        // overlap of 0.1 on a slope with n.y = 0.8 needs 0.125.
        position.y += -sep / n.y;
      } else {
        position += n * -sep;
      }
      pushed = true;
    };
    Vector3 centre = position + cap.offset;
    Vector3 reach{cap.radius + skin, cap.halfSegment + cap.radius + skin, cap.radius + skin};
    phys::Aabb box{centre - reach, centre + reach};
    grid.Query(box, [&](int32_t j) {
      if (j == selfIndex) return;
      const ColliderSlot& o = colliders[static_cast<size_t>(j)];
      if (o.isTrigger || !world->LayersCollide(self.layer, o.layer) || SameGroup(self, o) || !box.Overlaps(o.bounds)) {
        return;
      }
      if (Ignored(selfIndex, j)) return;
      // Bodies moved by the simulation do not block a character; static and kinematic ones do.
      if (o.body >= 0 && !bodies[static_cast<size_t>(o.body)].kinematic) return;
      // Computed again for each collider, because an earlier push in this same query may already
      // have moved the position.
      Vector3 c = position + cap.offset;
      Vector3 p0 = c - up * cap.halfSegment, p1 = c + up * cap.halfSegment;
      Vector3 onSeg, onShape, n;
      float sep;
      if (o.world.IsBox()) {
        float d = phys::SegmentBoxDistance(p0, p1, o.world, onSeg, onShape);
        if (d > 1e-6f) {
          n = (onSeg - onShape) / d;
          sep = d - cap.radius;
        } else {
          // The core itself touches or enters the box, so the two nearest points give no
          // direction. The point on the core is treated as a sphere, which gets its way out from
          // the helper.
          sep = phys::SphereShapeSeparation(onSeg, cap.radius, o.world, n, onShape);
        }
      } else {
        float d = std::sqrt(phys::SegmentSegmentClosest(p0, p1, o.world.p0, o.world.p1, onSeg, onShape));
        // Coinciding cores have no direction either; any fixed unit vector gets them apart.
        n = d > 1e-6f ? (onSeg - onShape) / d : Vector3::right();
        sep = d - cap.radius - o.world.radius;
      }
      push(n, sep);
    });
    if (world->groundEnabled_) {
      float bottom = position.y + cap.offset.y - cap.halfSegment - cap.radius;
      push(up, bottom - world->groundHeight_);
    }
    // A round without a push has changed nothing, so another would find the same.
    if (!pushed) break;
  }
}

CharacterId PhysicsWorld::CreateCharacter(const CharacterDef& def) {
  Impl& w = *impl_;
  Impl::ColliderSlot* c = w.Get(def.collider);
  // The mover computes with a capsule and the collider holds a single character index, so other
  // shapes and colliders already in use are refused with a null id.
  if (!c || c->character >= 0 || c->shape.type != PhysicsShape::Type::Capsule) return {};
  int32_t index;
  if (w.freeCharacter >= 0) {
    index = w.freeCharacter;
    w.freeCharacter = w.characters[static_cast<size_t>(index)].nextFree;
  } else {
    index = static_cast<int32_t>(w.characters.size());
    w.characters.emplace_back();
  }
  Impl::CharacterSlot& ch = w.characters[static_cast<size_t>(index)];
  uint32_t generation = ch.generation;
  BF_ASSERT(!ch.alive && generation != 0, "a character slot is handed out only while free, with a live generation");
  ch = Impl::CharacterSlot{};
  ch.generation = generation;
  ch.alive = true;
  ch.collider = static_cast<int32_t>(def.collider.index);
  // A skin of zero would lose the ground: a character resting at a separation of exactly zero
  // would fail the skin test and never be grounded.
  ch.skinWidth = std::fmax(0.001f, def.skinWidth);
  // The slope limit becomes the smallest upward part of a floor's normal: 45 degrees gives about
  // 0.707. Stopping at 89 degrees keeps it above zero, which the division by n.y in
  // ResolveCharacter needs.
  ch.minFloorNormalY = std::cos(Mathf::Clamp(def.slopeLimit, 0.0f, 89.0f) * Mathf::Deg2Rad);
  c->character = index;
  return {static_cast<uint32_t>(index), ch.generation};
}

void PhysicsWorld::DestroyCharacter(CharacterId id) {
  Impl& w = *impl_;
  Impl::CharacterSlot* ch = w.Get(id);
  if (!ch) return;
  w.colliders[static_cast<size_t>(ch->collider)].character = -1;
  ch->alive = false;
  ++ch->generation;
  if (ch->generation == 0) ch->generation = 1;
  ch->nextFree = w.freeCharacter;
  w.freeCharacter = static_cast<int32_t>(id.index);
}

bool PhysicsWorld::IsValid(CharacterId id) const { return impl_->Get(id) != nullptr; }

// Splits the displacement into short steps and resolves overlap after each, then writes the final
// position to the collider once. A zero displacement still resolves once, which brings the
// grounded flag up to date.
CharacterMoveResult PhysicsWorld::Move(CharacterId id, const Vector3& displacement) {
  Impl& w = *impl_;
  Impl::CharacterSlot* ch = w.Get(id);
  if (!ch) return {};
  Impl::ColliderSlot& c = w.colliders[static_cast<size_t>(ch->collider)];
  w.Flush();
  Vector3 position = c.pose.position;
  // Steps of half a radius cannot jump a wall: each one starts outside and is resolved before the
  // next, so the capsule's core never reaches the far side.
  float radius = CapsuleOf(c).radius;
  float len = displacement.Magnitude();
  int steps =
      std::isfinite(len) ? std::clamp(static_cast<int>(std::ceil(len / std::fmax(0.05f, 0.5f * radius))), 1, 64) : 0;
  // With radius 0.4 a step is at most 0.2, so a displacement of 1 takes 5 steps. A displacement
  // that is not finite gives no steps and a zero move, so it cannot spoil the position.
  Vector3 step = steps > 0 ? displacement / static_cast<float>(steps) : Vector3::zero();
  bool grounded = false, hitSides = false;
  for (int i = 0; i < std::max(steps, 1); ++i) {
    position += step;
    // Grounded describes the end of the move, so each step starts it afresh, while hitSides
    // gathers wall touches over the whole way.
    grounded = false;
    w.ResolveCharacter(*ch, position, grounded, hitSides);
  }
  c.pose.position = position;
  w.Refresh(ch->collider);
  ch->grounded = grounded;
  return {position, grounded, hitSides};
}

// Walks with the horizontal part of velocity and keeps its own falling speed; velocity.y is
// ignored. The character does not move when the id is stale or dt is not positive, NaN included.
CharacterMoveResult PhysicsWorld::SimpleMove(CharacterId id, const Vector3& velocity, float dt) {
  Impl::CharacterSlot* ch = impl_->Get(id);
  if (!ch || !(dt > 0.0f)) return {GetPose(ch ? impl_->IdOf(ch->collider) : ColliderId{}).position, ch && ch->grounded};
  // On the ground a small downward speed keeps the feet in contact, so grounded does not flicker.
  if (ch->grounded) {
    ch->verticalSpeed = gravity_.y * dt;
  } else {
    // In the air gravity adds up from call to call. After walking off a ledge the fall starts from
    // one step's worth of gravity, because the grounded branch sets the speed instead of adding to
    // it.
    ch->verticalSpeed += gravity_.y * dt;
  }
  Vector3 d{velocity.x * dt, ch->verticalSpeed * dt, velocity.z * dt};
  CharacterMoveResult r = Move(id, d);
  ch = impl_->Get(id);
  // Landing ends the fall, so its speed is not carried into the next one. An upward speed is left
  // alone.
  if (ch && r.isGrounded && ch->verticalSpeed < 0.0f) ch->verticalSpeed = 0.0f;
  return r;
}

bool PhysicsWorld::IsGrounded(CharacterId id) const {
  const Impl::CharacterSlot* ch = const_cast<Impl*>(impl_)->Get(id);
  return ch && ch->grounded;
}

}  // namespace bf
