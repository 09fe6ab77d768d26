// The primitive meshes: the sizes the scene data is written against, and faces wound outward so
// back-face culling keeps the right side.
#include "render/mesh_builder.h"

#include <gtest/gtest.h>

using namespace bf;

namespace {

TEST(Primitives, HaveTheirDocumentedSizeAndFaceOutward) {
  struct Case {
    PrimitiveKind kind;
    Vector3 min, max;
    bool closed;
  };
  const Case cases[] = {
      {PrimitiveKind::Box, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
      {PrimitiveKind::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
      {PrimitiveKind::Cylinder, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
      {PrimitiveKind::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
      {PrimitiveKind::Cone, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
      {PrimitiveKind::Plane, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    MeshData m = BuildPrimitive(c.kind);
    ASSERT_EQ(m.indices.size() % 3, 0u);
    Vector3 lo = m.BoundsMin(), hi = m.BoundsMax();
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(lo[k], c.min[k], 0.02f);
      EXPECT_NEAR(hi[k], c.max[k], 0.02f);
    }
    for (size_t i = 0; i < m.indices.size(); i += 3) {
      const Vector3 &a = m.positions[m.indices[i]], &b = m.positions[m.indices[i + 1]],
                    &d = m.positions[m.indices[i + 2]];
      Vector3 n = Vector3::Cross(b - a, d - a);
      ASSERT_GT(n.Magnitude(), 1e-6f) << "degenerate triangle " << i / 3;
      // Every shape is convex about its centre, so the outward side faces away from it.
      Vector3 centroid = (a + b + d) / 3;
      Vector3 outward = c.closed ? centroid : Vector3::up();
      EXPECT_GT(Vector3::Dot(n, outward), 0) << "triangle " << i / 3 << " faces inward";
    }
  }
}

}  // namespace
