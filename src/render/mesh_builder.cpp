#include "render/mesh_builder.h"

#include <cmath>

namespace bf {

namespace {

// Few facets on purpose: the low-poly look, and cheap to draw by the thousand.
constexpr int kRoundSegments = 12;
constexpr int kSphereRings = 7;
constexpr int kCapRings = 3;

uint16_t Add(MeshData& m, Vector3 p) {
  m.positions.push_back(p);
  return static_cast<uint16_t>(m.positions.size() - 1);
}

void Tri(MeshData& m, uint16_t a, uint16_t b, uint16_t c) {
  m.indices.push_back(a);
  m.indices.push_back(b);
  m.indices.push_back(c);
}

// A quad a-b-c-d given counter-clockwise seen from outside.
void Quad(MeshData& m, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  Tri(m, a, b, c);
  Tri(m, a, c, d);
}

MeshData Box() {
  MeshData m;
  for (int i = 0; i < 8; ++i) Add(m, {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
  // Corner index bits: x = 1, y = 2, z = 4.
  Quad(m, 0, 2, 3, 1);  // -z
  Quad(m, 4, 5, 7, 6);  // +z
  Quad(m, 0, 4, 6, 2);  // -x
  Quad(m, 1, 3, 7, 5);  // +x
  Quad(m, 0, 1, 5, 4);  // -y
  Quad(m, 2, 6, 7, 3);  // +y
  return m;
}

Vector3 Ring(float angle, float radius, float y) { return {std::cos(angle) * radius, y, std::sin(angle) * radius}; }

// Rings of points around y from bottom to top, closed by a pole or a flat cap at each end.
// Rings are listed with their radius and height; a zero radius ring is a pole.
MeshData Lathe(const std::vector<std::pair<float, float>>& rings, bool capBottom, bool capTop) {
  MeshData m;
  const int n = kRoundSegments;
  std::vector<uint16_t> start;
  for (auto [radius, y] : rings) {
    start.push_back(static_cast<uint16_t>(m.positions.size()));
    if (radius <= 0) {
      Add(m, {0, y, 0});
      continue;
    }
    for (int i = 0; i < n; ++i) Add(m, Ring(2 * Mathf::PI * static_cast<float>(i) / n, radius, y));
  }
  auto at = [&](size_t ring, int i) -> uint16_t {
    if (rings[ring].first <= 0) return start[ring];
    return static_cast<uint16_t>(start[ring] + ((i % n) + n) % n);
  };
  for (size_t r = 0; r + 1 < rings.size(); ++r) {
    bool lowPole = rings[r].first <= 0, highPole = rings[r + 1].first <= 0;
    for (int i = 0; i < n; ++i) {
      // Angle grows from +x toward +z; seen from outside that runs clockwise, so the quad is
      // listed low i, high i, high i+1, low i+1 to keep the outside counter-clockwise.
      uint16_t a = at(r, i), b = at(r + 1, i), c = at(r + 1, i + 1), d = at(r, i + 1);
      if (lowPole)
        Tri(m, a, b, c);
      else if (highPole)
        Tri(m, a, b, d);
      else
        Quad(m, a, b, c, d);
    }
  }
  auto cap = [&](size_t ring, bool top) {
    if (rings[ring].first <= 0) return;
    uint16_t centre = Add(m, {0, rings[ring].second, 0});
    for (int i = 0; i < n; ++i) {
      if (top)
        Tri(m, centre, at(ring, i + 1), at(ring, i));
      else
        Tri(m, centre, at(ring, i), at(ring, i + 1));
    }
  };
  if (capBottom) cap(0, false);
  if (capTop) cap(rings.size() - 1, true);
  return m;
}

MeshData Sphere() {
  std::vector<std::pair<float, float>> rings;
  for (int k = 0; k <= kSphereRings; ++k) {
    float phi = Mathf::PI * static_cast<float>(k) / kSphereRings;  // from the bottom pole
    rings.push_back({k == 0 || k == kSphereRings ? 0.0f : 0.5f * std::sin(phi), -0.5f * std::cos(phi)});
  }
  return Lathe(rings, false, false);
}

MeshData Capsule() {
  std::vector<std::pair<float, float>> rings;
  for (int k = 0; k <= kCapRings; ++k) {
    float phi = 0.5f * Mathf::PI * static_cast<float>(k) / kCapRings;
    rings.push_back({k == 0 ? 0.0f : 0.5f * std::sin(phi), -0.5f - 0.5f * std::cos(phi)});
  }
  for (int k = 0; k <= kCapRings; ++k) {
    float phi = 0.5f * Mathf::PI * static_cast<float>(k) / kCapRings;
    rings.push_back({k == kCapRings ? 0.0f : 0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi)});
  }
  return Lathe(rings, false, false);
}

MeshData Plane() {
  MeshData m;
  uint16_t a = Add(m, {-0.5f, 0, -0.5f}), b = Add(m, {0.5f, 0, -0.5f}), c = Add(m, {0.5f, 0, 0.5f}),
           d = Add(m, {-0.5f, 0, 0.5f});
  // Facing +y: counter-clockwise seen from above.
  Quad(m, a, d, c, b);
  return m;
}

}  // namespace

Vector3 MeshData::BoundsMin() const {
  Vector3 lo{1e30f, 1e30f, 1e30f};
  for (const Vector3& p : positions) lo = Vector3::Min(lo, p);
  return lo;
}

Vector3 MeshData::BoundsMax() const {
  Vector3 hi{-1e30f, -1e30f, -1e30f};
  for (const Vector3& p : positions) hi = Vector3::Max(hi, p);
  return hi;
}

MeshData BuildPrimitive(PrimitiveKind kind) {
  switch (kind) {
    case PrimitiveKind::Box:
      return Box();
    case PrimitiveKind::Sphere:
      return Sphere();
    case PrimitiveKind::Cylinder:
      return Lathe({{0.5f, -0.5f}, {0.5f, 0.5f}}, true, true);
    case PrimitiveKind::Capsule:
      return Capsule();
    case PrimitiveKind::Cone:
      return Lathe({{0.5f, -0.5f}, {0.0f, 0.5f}}, true, false);
    case PrimitiveKind::Plane:
      return Plane();
  }
  return Box();
}

}  // namespace bf
