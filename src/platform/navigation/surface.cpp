#include "platform/navigation/surface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace bf {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kSqrt2 = 1.41421356f;

float SegmentDistance(Vector2 p, Vector2 a, Vector2 b) {
  Vector2 ab = b - a;
  float len2 = ab.SqrMagnitude();
  float t = len2 > 0.0f ? Mathf::Clamp01(Vector2::Dot(p - a, ab) / len2) : 0.0f;
  return Vector2::Distance(p, a + ab * t);
}

// One-dimensional squared distance transform (lower envelope of parabolas) over n samples;
// infinite samples add no parabola.
void DistanceTransform1D(const float* f, int n, float* d, int* v, float* z) {
  int k = -1;
  for (int q = 0; q < n; ++q) {
    if (f[q] == kInf) continue;
    if (k < 0) {
      k = 0;
      v[0] = q;
      z[0] = -kInf;
      z[1] = kInf;
      continue;
    }
    float fq = f[q] + static_cast<float>(q) * static_cast<float>(q);
    for (;;) {
      int p = v[k];
      float s = (fq - (f[p] + static_cast<float>(p) * static_cast<float>(p))) / (2.0f * static_cast<float>(q - p));
      if (s <= z[k]) {
        --k;  // z[0] is -inf, so k never drops below 0 here
        continue;
      }
      ++k;
      v[k] = q;
      z[k] = s;
      z[k + 1] = kInf;
      break;
    }
  }
  if (k < 0) {
    for (int q = 0; q < n; ++q) d[q] = kInf;
    return;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < static_cast<float>(q)) ++k;
    float dq = static_cast<float>(q - v[k]);
    d[q] = dq * dq + f[v[k]];
  }
}

// Along one line of cells (bits set where open) from index `from`, the first index that stops a
// jump going up: a blocked cell (-1), the goal, or a cell whose neighbour on a side line opens
// where the one before it was blocked. a and b are the two side lines.
int ScanUp(const uint64_t* line, const uint64_t* a, const uint64_t* b, int words, int from, int goal) {
  int start = from + 1;
  for (int k = start >> 6; k < words; ++k) {
    uint64_t aPrev = k > 0 ? a[k - 1] : 0, bPrev = k > 0 ? b[k - 1] : 0;
    uint64_t stop = ~line[k] | (a[k] & ~((a[k] << 1) | (aPrev >> 63))) | (b[k] & ~((b[k] << 1) | (bPrev >> 63)));
    if (goal >= 0 && (goal >> 6) == k) stop |= uint64_t{1} << (goal & 63);
    if (k == (start >> 6)) stop &= ~uint64_t{0} << (start & 63);
    if (stop) {
      int p = k * 64 + std::countr_zero(stop);
      return (line[p >> 6] >> (p & 63)) & 1 ? p : -1;
    }
  }
  return -1;
}

// The same going down, towards index 0.
int ScanDown(const uint64_t* line, const uint64_t* a, const uint64_t* b, int words, int from, int goal) {
  int start = from - 1;
  for (int k = start >> 6; k >= 0; --k) {
    uint64_t aNext = k + 1 < words ? a[k + 1] : 0, bNext = k + 1 < words ? b[k + 1] : 0;
    uint64_t stop = ~line[k] | (a[k] & ~((a[k] >> 1) | (aNext << 63))) | (b[k] & ~((b[k] >> 1) | (bNext << 63)));
    if (goal >= 0 && (goal >> 6) == k) stop |= uint64_t{1} << (goal & 63);
    if (k == (start >> 6) && (start & 63) != 63) stop &= (uint64_t{1} << ((start & 63) + 1)) - 1;
    if (stop) {
      int p = k * 64 + 63 - std::countl_zero(stop);
      return (line[p >> 6] >> (p & 63)) & 1 ? p : -1;
    }
  }
  return -1;
}

}  // namespace

NavShape NavShape::Box(const Vector3& center, const Vector3& size, float yawDegrees) {
  NavShape s;
  s.kind = Kind::Box;
  s.center = center;
  s.halfSize = {std::fabs(size.x) * 0.5f, std::fabs(size.z) * 0.5f};
  s.yaw = yawDegrees;
  return s;
}

NavShape NavShape::Rect(float minX, float minZ, float maxX, float maxZ) {
  return Box({(minX + maxX) * 0.5f, 0.0f, (minZ + maxZ) * 0.5f}, {maxX - minX, 0.0f, maxZ - minZ});
}

NavShape NavShape::Circle(const Vector3& center, float radius) {
  NavShape s;
  s.kind = Kind::Circle;
  s.center = center;
  s.radius = std::fabs(radius);
  return s;
}

NavShape NavShape::Polygon(std::vector<Vector2> xz) {
  NavShape s;
  s.kind = Kind::Polygon;
  s.points = std::move(xz);
  return s;
}

NavShape NavShape::OrientedBox(const Vector3& center, const Vector3& size, const Quaternion& rotation) {
  Vector3 f = rotation * Vector3::forward();
  float yaw = (std::fabs(f.x) + std::fabs(f.z) > 1e-6f) ? std::atan2(f.x, f.z) * Mathf::Rad2Deg : 0.0f;
  return Box(center, size, yaw);
}

float NavShape::Distance(float x, float z) const {
  switch (kind) {
    case Kind::Box: {
      float c = std::cos(yaw * Mathf::Deg2Rad), s = std::sin(yaw * Mathf::Deg2Rad);
      float dx = x - center.x, dz = z - center.z;
      float lx = std::fabs(dx * c - dz * s) - halfSize.x;
      float lz = std::fabs(dx * s + dz * c) - halfSize.y;
      float ox = Mathf::Max(lx, 0.0f), oz = Mathf::Max(lz, 0.0f);
      return std::sqrt(ox * ox + oz * oz);
    }
    case Kind::Circle: {
      float dx = x - center.x, dz = z - center.z;
      return Mathf::Max(std::sqrt(dx * dx + dz * dz) - radius, 0.0f);
    }
    case Kind::Polygon: {
      size_t n = points.size();
      if (n == 0) return kInf;
      Vector2 p{x, z};
      bool inside = false;
      float best = kInf;
      for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vector2& a = points[i];
        const Vector2& b = points[j];
        if ((a.y > z) != (b.y > z) && x < (b.x - a.x) * (z - a.y) / (b.y - a.y) + a.x) inside = !inside;
        best = Mathf::Min(best, SegmentDistance(p, a, b));
      }
      return inside ? 0.0f : best;
    }
  }
  return kInf;
}

void NavShape::Bounds(float& minX, float& minZ, float& maxX, float& maxZ) const {
  switch (kind) {
    case Kind::Box: {
      float c = std::fabs(std::cos(yaw * Mathf::Deg2Rad)), s = std::fabs(std::sin(yaw * Mathf::Deg2Rad));
      float ex = c * halfSize.x + s * halfSize.y, ez = s * halfSize.x + c * halfSize.y;
      minX = center.x - ex;
      maxX = center.x + ex;
      minZ = center.z - ez;
      maxZ = center.z + ez;
      return;
    }
    case Kind::Circle:
      minX = center.x - radius;
      maxX = center.x + radius;
      minZ = center.z - radius;
      maxZ = center.z + radius;
      return;
    case Kind::Polygon:
      minX = minZ = kInf;
      maxX = maxZ = -kInf;
      for (const Vector2& p : points) {
        minX = Mathf::Min(minX, p.x);
        maxX = Mathf::Max(maxX, p.x);
        minZ = Mathf::Min(minZ, p.y);
        maxZ = Mathf::Max(maxZ, p.y);
      }
      return;
  }
}

void NavSurface::Build(const std::vector<PaintArea>& areas, float cellSize, float radius) {
  cell_ = Mathf::Max(cellSize, 0.05f);
  invCell_ = 1.0f / cell_;
  radius_ = Mathf::Max(radius, 0.0f);

  float minX = kInf, minZ = kInf, maxX = -kInf, maxZ = -kInf;
  for (const PaintArea& a : areas) {
    if (!a.walkable) continue;
    float x0, z0, x1, z1;
    a.shape->Bounds(x0, z0, x1, z1);
    minX = Mathf::Min(minX, x0);
    minZ = Mathf::Min(minZ, z0);
    maxX = Mathf::Max(maxX, x1);
    maxZ = Mathf::Max(maxZ, z1);
  }
  if (!(minX <= maxX) || !(minZ <= maxZ)) {
    w_ = h_ = 0;
    base_.clear();
    carve_.clear();
    walk_.clear();
    return;
  }

  // A border of blocked cells round the painted bounds: walkable cells never touch the grid's edge,
  // so neighbour steps need no bounds checks.
  int margin = 2;
  originX_ = std::floor(minX * invCell_) * cell_ - static_cast<float>(margin) * cell_;
  originZ_ = std::floor(minZ * invCell_) * cell_ - static_cast<float>(margin) * cell_;
  w_ = static_cast<int>(std::ceil((maxX - originX_) * invCell_)) + margin;
  h_ = static_cast<int>(std::ceil((maxZ - originZ_) * invCell_)) + margin;
  size_t n = static_cast<size_t>(w_) * static_cast<size_t>(h_);

  base_.assign(n, 0);
  for (const PaintArea& a : areas) {
    float x0, z0, x1, z1;
    a.shape->Bounds(x0, z0, x1, z1);
    int cx0 = std::max(CellX(x0), 0), cz0 = std::max(CellZ(z0), 0);
    int cx1 = std::min(CellX(x1), w_ - 1), cz1 = std::min(CellZ(z1), h_ - 1);
    uint8_t value = a.walkable ? 1 : 0;
    for (int cz = cz0; cz <= cz1; ++cz) {
      for (int cx = cx0; cx <= cx1; ++cx) {
        Vector2 c = CellCentre(cx, cz);
        if (a.shape->Distance(c.x, c.y) <= 0.0f) base_[Index(cx, cz)] = value;
      }
    }
  }

  // Erosion: a cell stays walkable when its centre is at least radius + one cell from the centre of
  // every blocked cell, i.e. its own square keeps radius from the blocked squares.
  if (radius_ > 0.0f) {
    std::vector<float> dist(n), f(static_cast<size_t>(std::max(w_, h_))), d(f.size());
    std::vector<float> z(f.size() + 1);
    std::vector<int> v(f.size());
    for (int cx = 0; cx < w_; ++cx) {
      for (int cz = 0; cz < h_; ++cz) f[static_cast<size_t>(cz)] = base_[Index(cx, cz)] ? kInf : 0.0f;
      DistanceTransform1D(f.data(), h_, d.data(), v.data(), z.data());
      for (int cz = 0; cz < h_; ++cz) dist[static_cast<size_t>(Index(cx, cz))] = d[static_cast<size_t>(cz)];
    }
    for (int cz = 0; cz < h_; ++cz) {
      float* row = &dist[static_cast<size_t>(Index(0, cz))];
      std::copy(row, row + w_, f.begin());
      DistanceTransform1D(f.data(), w_, d.data(), v.data(), z.data());
      std::copy(d.begin(), d.begin() + w_, row);
    }
    float keep = (radius_ + cell_) * invCell_ - 1e-4f;
    float keep2 = keep * keep;
    for (size_t i = 0; i < n; ++i) {
      if (base_[i] && dist[i] < keep2) base_[i] = 0;
    }
  }

  carve_.assign(n, 0);
  walk_ = base_;
  rectsDirty_ = true;
  tilesX_ = (w_ + kTile - 1) / kTile;
  tilesZ_ = (h_ + kTile - 1) / kTile;
  tiles_.assign(static_cast<size_t>(tilesX_) * static_cast<size_t>(tilesZ_), Tile{});
  rectLocal_.assign(n, -1);
  square_.assign(static_cast<size_t>(kTile) * kTile, 0);
  // Room for a level's rectangles, so the first split in a battle does not grow them step by step.
  for (Tile& t : tiles_) {
    t.rects.reserve(128);
    t.edges.reserve(512);
  }
  rects_.reserve(tiles_.size() * 128);
  rectNodes_.reserve(tiles_.size() * 128);
  portalStart_.reserve(tiles_.size() * 128 + 1);
  fill_.reserve(tiles_.size() * 128);
  portals_.reserve(tiles_.size() * 1024);
  corridor_.reserve(256);
  lefts_.reserve(512);
  rights_.reserve(512);
  backward_.reserve(256);
  rowWords_ = (w_ + 63) / 64;
  colWords_ = (h_ + 63) / 64;
  rowBits_.assign(static_cast<size_t>(rowWords_) * static_cast<size_t>(h_), 0);
  colBits_.assign(static_cast<size_t>(colWords_) * static_cast<size_t>(w_), 0);
  for (int cz = 0; cz < h_; ++cz)
    for (int cx = 0; cx < w_; ++cx)
      if (walk_[static_cast<size_t>(Index(cx, cz))]) SetBits(cx, cz, true);
  region_.assign(n, -1);
  regionsDirty_ = true;
  rowEdges_.assign(n, 0);
  rowEdgeCount_.assign(static_cast<size_t>(h_), 0);
  rowEdgesDirty_.assign(static_cast<size_t>(h_), 1);
  rectComp_.reserve(tiles_.size() * 128);
  compFirst_.reserve(64);
  compOrder_.reserve(64);
  for (Tile& t : tiles_) t.regions.reserve(128);
  nodes_.assign(n, Node{0.0f, -1, 0, 0});
  open_.clear();
  open_.reserve(n / 4 + 64);
  jumps_.reserve(256);
  jumpIndex_.reserve(256);
  queue_.resize(n);
  cellPath_.reserve(4096);
  search_ = 0;
}

void NavSurface::Carve(const NavShape& shape, int delta) {
  if (!built()) return;
  // A cell is carved when its square comes within the erosion radius of the shape.
  float grow = radius_ + 0.5f * cell_;
  float x0, z0, x1, z1;
  shape.Bounds(x0, z0, x1, z1);
  int cx0 = std::max(CellX(x0 - grow), 0), cz0 = std::max(CellZ(z0 - grow), 0);
  int cx1 = std::min(CellX(x1 + grow), w_ - 1), cz1 = std::min(CellZ(z1 + grow), h_ - 1);
  for (int cz = cz0; cz <= cz1; ++cz) {
    for (int cx = cx0; cx <= cx1; ++cx) {
      Vector2 c = CellCentre(cx, cz);
      if (shape.Distance(c.x, c.y) >= grow) continue;
      int i = Index(cx, cz);
      int count = static_cast<int>(carve_[static_cast<size_t>(i)]) + delta;
      carve_[static_cast<size_t>(i)] = static_cast<uint16_t>(std::max(count, 0));
      bool open = base_[static_cast<size_t>(i)] && carve_[static_cast<size_t>(i)] == 0;
      if ((walk_[static_cast<size_t>(i)] != 0) == open) continue;
      walk_[static_cast<size_t>(i)] = open ? 1 : 0;
      tiles_[static_cast<size_t>(TileOf(cx, cz))].cellsDirty = true;
      rectsDirty_ = true;
      SetBits(cx, cz, open);
      // Walkable cells never touch the grid's edge, so these rows exist.
      for (int z = cz - 1; z <= cz + 1; ++z) rowEdgesDirty_[static_cast<size_t>(z)] = 1;
      regionsDirty_ = true;
    }
  }
}

int NavSurface::walkableCount() const {
  int count = 0;
  for (uint8_t v : walk_) count += v;
  return count;
}

void NavSurface::Relabel() {
  regionsDirty_ = false;
  edgesDirty_ = true;
  regionCount_ = 0;
  if (!built()) return;
  if (rectsDirty_) BuildRects();
  // Rectangles sharing an edge are the cells' four-way connectivity, so their components are the
  // regions; numbered by first cell they match a flood fill in cell order.
  const int rectCount = static_cast<int>(rects_.size());
  rectComp_.assign(static_cast<size_t>(rectCount), -1);
  compFirst_.clear();
  for (int s = 0; s < rectCount; ++s) {
    if (rectComp_[static_cast<size_t>(s)] >= 0) continue;
    const int comp = static_cast<int>(compFirst_.size());
    int first = Index(rects_[static_cast<size_t>(s)].x0, rects_[static_cast<size_t>(s)].z0);
    int head = 0, tail = 0;
    queue_[static_cast<size_t>(tail++)] = s;
    rectComp_[static_cast<size_t>(s)] = comp;
    while (head < tail) {
      const int r = queue_[static_cast<size_t>(head++)];
      first = std::min(first, Index(rects_[static_cast<size_t>(r)].x0, rects_[static_cast<size_t>(r)].z0));
      for (int32_t p = portalStart_[static_cast<size_t>(r)], e = portalStart_[static_cast<size_t>(r) + 1]; p < e; ++p) {
        const int to = portals_[static_cast<size_t>(p)].to;
        if (rectComp_[static_cast<size_t>(to)] >= 0) continue;
        rectComp_[static_cast<size_t>(to)] = comp;
        queue_[static_cast<size_t>(tail++)] = to;
      }
    }
    compFirst_.push_back(first);
  }
  regionCount_ = static_cast<int>(compFirst_.size());
  compOrder_.resize(compFirst_.size());
  for (size_t c = 0; c < compOrder_.size(); ++c) compOrder_[c] = static_cast<int32_t>(c);
  std::sort(compOrder_.begin(), compOrder_.end(), [&](int32_t a, int32_t b) {
    return compFirst_[static_cast<size_t>(a)] < compFirst_[static_cast<size_t>(b)];
  });
  // compFirst_ becomes each component's region.
  for (size_t k = 0; k < compOrder_.size(); ++k)
    compFirst_[static_cast<size_t>(compOrder_[k])] = static_cast<int32_t>(k);
  for (int k = 0; k < tilesX_ * tilesZ_; ++k) {
    Tile& t = tiles_[static_cast<size_t>(k)];
    const bool all = t.regionsDirty;
    t.regionsDirty = false;
    t.regions.resize(t.rects.size(), -1);
    for (size_t i = 0; i < t.rects.size(); ++i) {
      const int32_t region =
          compFirst_[static_cast<size_t>(rectComp_[static_cast<size_t>(tileFirst_[static_cast<size_t>(k)]) + i])];
      if (!all && t.regions[i] == region) continue;
      t.regions[i] = region;
      const CellRect& c = t.rects[i];
      for (int z = c.z0; z < c.z1; ++z) std::fill_n(region_.begin() + Index(c.x0, z), c.x1 - c.x0, region);
    }
  }
}

void NavSurface::ListEdges() {
  edgesDirty_ = false;
  // The grid's border is never walkable, so every walkable cell has its four neighbours.
  auto edge = [&](int c) {
    return walk_[static_cast<size_t>(c)] &&
           (!walk_[static_cast<size_t>(c + 1)] || !walk_[static_cast<size_t>(c - 1)] ||
            !walk_[static_cast<size_t>(c + w_)] || !walk_[static_cast<size_t>(c - w_)]);
  };
  for (int z = 1; z + 1 < h_; ++z) {
    if (!rowEdgesDirty_[static_cast<size_t>(z)]) continue;
    rowEdgesDirty_[static_cast<size_t>(z)] = 0;
    int32_t* out = &rowEdges_[static_cast<size_t>(Index(0, z))];
    int count = 0;
    for (int c = Index(1, z), e = Index(w_ - 1, z); c < e; ++c)
      if (edge(c)) out[count++] = c;
    rowEdgeCount_[static_cast<size_t>(z)] = count;
  }
  edgeStart_.assign(static_cast<size_t>(regionCount_) + 2, 0);
  for (int z = 1; z + 1 < h_; ++z) {
    const int32_t* row = &rowEdges_[static_cast<size_t>(Index(0, z))];
    for (int k = 0; k < rowEdgeCount_[static_cast<size_t>(z)]; ++k)
      ++edgeStart_[static_cast<size_t>(region_[static_cast<size_t>(row[k])]) + 2];
  }
  for (size_t r = 2; r < edgeStart_.size(); ++r) edgeStart_[r] += edgeStart_[r - 1];
  edgeCells_.resize(static_cast<size_t>(edgeStart_.back()));
  for (int z = 1; z + 1 < h_; ++z) {
    const int32_t* row = &rowEdges_[static_cast<size_t>(Index(0, z))];
    for (int k = 0; k < rowEdgeCount_[static_cast<size_t>(z)]; ++k) {
      const int c = row[k];
      edgeCells_[static_cast<size_t>(edgeStart_[static_cast<size_t>(region_[static_cast<size_t>(c)]) + 1]++)] = c;
    }
  }
}

int NavSurface::Region(int cx, int cz) {
  if (!WalkableCell(cx, cz)) return -1;
  if (regionsDirty_) Relabel();
  return region_[static_cast<size_t>(Index(cx, cz))];
}

bool NavSurface::Nearest(Vector2 p, float maxDistance, int region, Vector2& out) {
  if (region >= 0 && regionsDirty_) Relabel();
  if (region >= 0 && edgesDirty_) ListEdges();
  return NearestImpl(p, maxDistance, region, out);
}

bool NavSurface::NearestAnyRegion(Vector2 p, float maxDistance, Vector2& out) const {
  return NearestImpl(p, maxDistance, -1, out);
}

// The rings' choice among the region's edge cells: least distance, then the ring, then the place in
// the ring (the row above, the row below, the column left, the column right, each in increasing order).
void NavSurface::NearestEdge(Vector2 p, int cx, int cz, int maxRing, int region, float& best, int& bestX,
                             int& bestZ) const {
  uint64_t bestOrder = 0;
  for (int32_t k = edgeStart_[static_cast<size_t>(region)], e = edgeStart_[static_cast<size_t>(region) + 1]; k < e;
       ++k) {
    const int c = edgeCells_[static_cast<size_t>(k)];
    const int x = c % w_, z = c / w_;
    const int ring = std::max(std::abs(x - cx), std::abs(z - cz));
    if (ring > maxRing) continue;
    float x0 = originX_ + static_cast<float>(x) * cell_, z0 = originZ_ + static_cast<float>(z) * cell_;
    float dx = Mathf::Max(Mathf::Max(x0 - p.x, p.x - (x0 + cell_)), 0.0f);
    float dz = Mathf::Max(Mathf::Max(z0 - p.y, p.y - (z0 + cell_)), 0.0f);
    float d = dx * dx + dz * dz;
    if (d > best) continue;
    const int side = z == cz - ring ? 0 : z == cz + ring ? 1 : x == cx - ring ? 2 : 3;
    const int along = side < 2 ? x : z;
    const uint64_t order =
        (static_cast<uint64_t>(ring) << 34) | (static_cast<uint64_t>(side) << 32) | static_cast<uint32_t>(along);
    if (d == best && bestX >= 0 && order >= bestOrder) continue;
    best = d;
    bestX = x;
    bestZ = z;
    bestOrder = order;
  }
}

bool NavSurface::NearestImpl(Vector2 p, float maxDistance, int region, Vector2& out) const {
  if (!built() || !(maxDistance >= 0.0f)) return false;
  int cx = std::clamp(CellX(p.x), 0, w_ - 1);
  int cz = std::clamp(CellZ(p.y), 0, h_ - 1);
  int maxRing = std::max(w_, h_);
  if (maxDistance < kInf) maxRing = std::min(maxRing, static_cast<int>(std::ceil(maxDistance * invCell_)) + 1);

  float best = kInf;
  int bestX = -1, bestZ = -1;
  auto consider = [&](int x, int z) {
    size_t i = static_cast<size_t>(Index(x, z));
    if (!walk_[i] || (region >= 0 && region_[i] != region)) return;
    float x0 = originX_ + static_cast<float>(x) * cell_, z0 = originZ_ + static_cast<float>(z) * cell_;
    float dx = Mathf::Max(Mathf::Max(x0 - p.x, p.x - (x0 + cell_)), 0.0f);
    float dz = Mathf::Max(Mathf::Max(z0 - p.y, p.y - (z0 + cell_)), 0.0f);
    float d = dx * dx + dz * dz;
    if (d < best) {
      best = d;
      bestX = x;
      bestZ = z;
    }
  };
  // A region far from p (across a river) would cost the rings a wide square: once the rings have
  // covered about as many cells as the region has edge cells (a few of those cost a ring cell's
  // work) and hold none of it, its edge cells are searched instead, for the cell the rings would
  // have found first (the nearest, and of equal ones the first in ring order).
  const bool edgesListed = region >= 0 && !edgesDirty_ && static_cast<size_t>(region) + 1 < edgeStart_.size();
  int ringsBeforeEdges = maxRing;
  if (edgesListed) {
    const int edges = edgeStart_[static_cast<size_t>(region) + 1] - edgeStart_[static_cast<size_t>(region)];
    ringsBeforeEdges = std::max(12, static_cast<int>(std::sqrt(2.5f * static_cast<float>(edges)) * 0.5f));
  }
  for (int r = 0; r <= maxRing; ++r) {
    if (r > ringsBeforeEdges && bestX < 0 && edgesListed) {
      NearestEdge(p, cx, cz, maxRing, region, best, bestX, bestZ);
      break;
    }
    // Every cell of ring r is at least (r - 1) cells from p (and from p clamped onto the grid).
    float lower = static_cast<float>(r - 1) * cell_;
    if (r > 0 && bestX >= 0 && lower * lower >= best) break;
    if (r == 0) {
      consider(cx, cz);
      continue;
    }
    int xa = std::max(cx - r, 0), xb = std::min(cx + r, w_ - 1);
    if (cz - r >= 0)
      for (int x = xa; x <= xb; ++x) consider(x, cz - r);
    if (cz + r < h_)
      for (int x = xa; x <= xb; ++x) consider(x, cz + r);
    int za = std::max(cz - r + 1, 0), zb = std::min(cz + r - 1, h_ - 1);
    if (cx - r >= 0)
      for (int z = za; z <= zb; ++z) consider(cx - r, z);
    if (cx + r < w_)
      for (int z = za; z <= zb; ++z) consider(cx + r, z);
  }
  if (bestX < 0 || std::sqrt(best) > maxDistance) return false;
  if (best == 0.0f) {
    out = p;  // already on walkable ground
    return true;
  }
  // The closest point of that cell's square, kept a hair inside it.
  float inset = cell_ * 0.01f;
  float x0 = originX_ + static_cast<float>(bestX) * cell_, z0 = originZ_ + static_cast<float>(bestZ) * cell_;
  out = {Mathf::Clamp(p.x, x0 + inset, x0 + cell_ - inset), Mathf::Clamp(p.y, z0 + inset, z0 + cell_ - inset)};
  return true;
}

bool NavSurface::LineClear(Vector2 a, Vector2 b) const {
  if (!built()) return false;
  int ix = CellX(a.x), iz = CellZ(a.y);
  const int jx = CellX(b.x), jz = CellZ(b.y);
  if (!WalkableCell(ix, iz)) return false;
  float dx = b.x - a.x, dz = b.y - a.y;
  int stepX = dx > 0.0f ? 1 : -1, stepZ = dz > 0.0f ? 1 : -1;
  float fx = (a.x - originX_) * invCell_, fz = (a.y - originZ_) * invCell_;  // in cell units
  float adx = std::fabs(dx) * invCell_, adz = std::fabs(dz) * invCell_;
  float tDeltaX = adx > 0.0f ? 1.0f / adx : kInf, tDeltaZ = adz > 0.0f ? 1.0f / adz : kInf;
  float tMaxX = adx > 0.0f ? (stepX > 0 ? (std::floor(fx) + 1.0f - fx) : (fx - std::floor(fx))) * tDeltaX : kInf;
  float tMaxZ = adz > 0.0f ? (stepZ > 0 ? (std::floor(fz) + 1.0f - fz) : (fz - std::floor(fz))) * tDeltaZ : kInf;
  int guard = std::abs(jx - ix) + std::abs(jz - iz) + 2;
  while ((ix != jx || iz != jz) && guard-- > 0) {
    float t = Mathf::Min(tMaxX, tMaxZ);
    if (t > 1.0f) break;
    constexpr float kTie = 1e-6f;
    if (tMaxX < tMaxZ - kTie) {
      ix += stepX;
      tMaxX += tDeltaX;
    } else if (tMaxZ < tMaxX - kTie) {
      iz += stepZ;
      tMaxZ += tDeltaZ;
    } else {
      // Through a corner: both side cells must be open, or a body would clip one of them.
      if (!WalkableCell(ix + stepX, iz) || !WalkableCell(ix, iz + stepZ)) return false;
      ix += stepX;
      iz += stepZ;
      tMaxX += tDeltaX;
      tMaxZ += tDeltaZ;
    }
    if (!WalkableCell(ix, iz)) return false;
  }
  return true;
}

void NavSurface::SetBits(int cx, int cz, bool open) {
  uint64_t& r = rowBits_[static_cast<size_t>(cz * rowWords_ + (cx >> 6))];
  uint64_t& c = colBits_[static_cast<size_t>(cx * colWords_ + (cz >> 6))];
  uint64_t rb = uint64_t{1} << (cx & 63), cb = uint64_t{1} << (cz & 63);
  r = open ? (r | rb) : (r & ~rb);
  c = open ? (c | cb) : (c & ~cb);
}

int NavSurface::JumpStraight(int c, int dx, int dz, int goal) const {
  // Walkable cells never touch the grid's edge, so the side lines of a walkable cell exist.
  const int w = w_;
  const int cx = c % w, cz = c / w;
  if (dz == 0) {
    const uint64_t* row = &rowBits_[static_cast<size_t>(cz * rowWords_)];
    int g = goal / w == cz ? goal % w : -1;
    int p = dx > 0 ? ScanUp(row, row + rowWords_, row - rowWords_, rowWords_, cx, g)
                   : ScanDown(row, row + rowWords_, row - rowWords_, rowWords_, cx, g);
    return p < 0 ? -1 : cz * w + p;
  }
  const uint64_t* col = &colBits_[static_cast<size_t>(cx * colWords_)];
  int g = goal % w == cx ? goal / w : -1;
  int p = dz > 0 ? ScanUp(col, col + colWords_, col - colWords_, colWords_, cz, g)
                 : ScanDown(col, col + colWords_, col - colWords_, colWords_, cz, g);
  return p < 0 ? -1 : p * w + cx;
}

int NavSurface::JumpDiagonal(int c, int dx, int dz, int goal) const {
  const uint8_t* walk = walk_.data();
  const int s = dz * w_;
  for (;;) {
    if (!walk[c + dx] || !walk[c + s]) return -1;  // no cutting past a blocked corner
    int n = c + dx + s;
    if (!walk[n]) return -1;
    if (n == goal) return n;
    if (JumpStraight(n, dx, 0, goal) >= 0 || JumpStraight(n, 0, dz, goal) >= 0) return n;
    c = n;
  }
}

bool NavSurface::Search(int start, int goal, bool jump) {
  if (++search_ == 0) {
    for (Node& n : nodes_) n.stamp = n.closed = 0;
    search_ = 1;
  }
  const int w = w_;
  const int gx = goal % w, gz = goal / w;
  // Octile distance in cells, nudged up a hair so that among equal estimates the deeper node wins.
  auto octile = [](int ax, int az, int bx, int bz) {
    float dx = static_cast<float>(std::abs(ax - bx)), dz = static_cast<float>(std::abs(az - bz));
    return dx + dz + (kSqrt2 - 2.0f) * Mathf::Min(dx, dz);
  };
  auto later = [](const Open& a, const Open& b) { return a.f > b.f; };
  open_.clear();
  auto push = [&](int c, int parent, float g) {
    Node& n = nodes_[static_cast<size_t>(c)];
    if (n.stamp == search_ && (n.closed == search_ || n.g <= g)) return;
    n.stamp = search_;
    n.closed = 0;
    n.g = g;
    n.parent = parent;
    float h = octile(c % w, c / w, gx, gz) * 1.001f;
    open_.push_back({g + h, h, c});
    std::push_heap(open_.begin(), open_.end(), later);
  };
  push(start, -1, 0.0f);

  const int offsets[8] = {1, -1, w, -w, w + 1, w - 1, -w + 1, -w - 1};
  const int sideA[8] = {0, 0, 0, 0, 1, -1, 1, -1};
  const int sideB[8] = {0, 0, 0, 0, w, w, -w, -w};
  const uint8_t* walk = walk_.data();
  while (!open_.empty()) {
    std::pop_heap(open_.begin(), open_.end(), later);
    Open e = open_.back();
    open_.pop_back();
    Node& node = nodes_[static_cast<size_t>(e.cell)];
    if (node.closed == search_ || e.f > node.g + e.h + 1e-3f) continue;  // already expanded, or stale
    node.closed = search_;
    const int c = e.cell;
    const float g = node.g;
    if (c == goal) break;

    if (!jump) {
      for (int k = 0; k < 8; ++k) {
        int nb = c + offsets[k];
        if (!walk[nb]) continue;
        if (k >= 4 && (!walk[c + sideA[k]] || !walk[c + sideB[k]])) continue;
        push(nb, c, g + (k >= 4 ? kSqrt2 : 1.0f));
      }
      continue;
    }
    const int cx = c % w, cz = c / w;
    auto tryDir = [&](int dx, int dz) {
      int j = (dx != 0 && dz != 0) ? JumpDiagonal(c, dx, dz, goal) : JumpStraight(c, dx, dz, goal);
      if (j >= 0) push(j, c, g + octile(cx, cz, j % w, j / w));
    };
    int p = node.parent;
    if (p < 0) {
      for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx != 0 || dz != 0) tryDir(dx, dz);
      continue;
    }
    int dx = (cx > p % w) - (cx < p % w), dz = (cz > p / w) - (cz < p / w);
    if (dx != 0 && dz != 0) {
      tryDir(0, dz);
      tryDir(dx, 0);
      tryDir(dx, dz);
    } else if (dx != 0) {
      tryDir(dx, 0);
      tryDir(dx, 1);
      tryDir(dx, -1);
      tryDir(0, 1);
      tryDir(0, -1);
    } else {
      tryDir(0, dz);
      tryDir(1, dz);
      tryDir(-1, dz);
      tryDir(1, 0);
      tryDir(-1, 0);
    }
  }
  const Node& end = nodes_[static_cast<size_t>(goal)];
  if (end.closed != search_) return false;

  // Back from the goal through the parents, then every cell between consecutive points.
  jumps_.clear();
  for (int k = goal; k >= 0; k = nodes_[static_cast<size_t>(k)].parent) jumps_.push_back(k);
  std::reverse(jumps_.begin(), jumps_.end());
  cellPath_.clear();
  jumpIndex_.clear();
  cellPath_.push_back(jumps_[0]);
  jumpIndex_.push_back(0);
  for (size_t i = 1; i < jumps_.size(); ++i) {
    int a = jumps_[i - 1], b = jumps_[i];
    int sx = (b % w > a % w) - (b % w < a % w), sz = (b / w > a / w) - (b / w < a / w);
    int step = sx + sz * w;
    for (int c = a + step; c != b; c += step) cellPath_.push_back(c);
    cellPath_.push_back(b);
    jumpIndex_.push_back(cellPath_.size() - 1);
  }
  return true;
}

namespace {

// The point of the edge ab where a way from p to q crosses it at its shortest: where the straight
// line crosses the edge, else the nearer end. The rectangles' search measures its steps this way,
// which follows the pulled path far closer than the edges' middles would on long thin rectangles.
float PolylineLength(const std::vector<Vector2>& points) {
  float length = 0.0f;
  for (size_t i = 1; i < points.size(); ++i) length += Vector2::Distance(points[i - 1], points[i]);
  return length;
}

Vector2 CrossingPoint(Vector2 p, Vector2 q, Vector2 a, Vector2 b) {
  const Vector2 d = q - p, e = b - a;
  const float denom = d.x * e.y - d.y * e.x;
  if (std::fabs(denom) > 1e-12f) {
    const Vector2 w = a - p;
    const float t = (w.x * d.y - w.y * d.x) / denom;  // along the edge
    if (t >= 0.0f && t <= 1.0f) return a + e * t;
  }
  const float viaA = Vector2::Distance(p, a) + Vector2::Distance(a, q);
  const float viaB = Vector2::Distance(p, b) + Vector2::Distance(b, q);
  return viaA <= viaB ? a : b;
}

}  // namespace

const std::vector<NavSurface::CellRect>& NavSurface::Rects() {
  if (rectsDirty_) BuildRects();
  return rects_;
}

const std::vector<int32_t>& NavSurface::PortalStart() {
  if (rectsDirty_) BuildRects();
  return portalStart_;
}

const std::vector<NavSurface::Portal>& NavSurface::Portals() {
  if (rectsDirty_) BuildRects();
  return portals_;
}

void NavSurface::SplitTile(int tile) {
  Tile& t = tiles_[static_cast<size_t>(tile)];
  t.cellsDirty = false;
  t.rects.clear();
  const int X0 = (tile % tilesX_) * kTile, Z0 = (tile / tilesX_) * kTile;
  const int X1 = std::min(X0 + kTile, w_), Z1 = std::min(Z0 + kTile, h_);
  for (int z = Z0; z < Z1; ++z) std::fill_n(rectLocal_.begin() + Index(X0, z), X1 - X0, -1);
  auto free = [&](int x, int z) {
    const size_t i = static_cast<size_t>(Index(x, z));
    return walk_[i] && rectLocal_[i] < 0;
  };
  auto claim = [&](int x0, int z0, int x1, int z1) {
    const int id = static_cast<int>(t.rects.size());
    t.rects.push_back({x0, z0, x1, z1});
    for (int z = z0; z < z1; ++z)
      for (int x = x0; x < x1; ++x) rectLocal_[static_cast<size_t>(Index(x, z))] = id;
  };
  // Largest open squares first, each grown to a rectangle while a whole side stays free: chunky
  // rectangles, whose shared edges lead a search the way the pulled path goes; thin strips would not.
  auto square = [&](int x, int z) -> int32_t& { return square_[static_cast<size_t>((z - Z0) * kTile + (x - X0))]; };
  int largest = 0;
  for (int z = Z0; z < Z1; ++z)
    for (int x = X0; x < X1; ++x) {
      if (!walk_[static_cast<size_t>(Index(x, z))]) {
        square(x, z) = 0;
        continue;
      }
      int v = 1;
      if (x > X0 && z > Z0) v = 1 + std::min({square(x - 1, z), square(x, z - 1), square(x - 1, z - 1)});
      square(x, z) = v;
      largest = std::max(largest, v);
    }
  // The sides tried are the same in every tile, whatever its largest square: a tile's rectangles then
  // look like those of the open ground round it, and the search crosses the tiles' borders as it
  // would cross any rectangle's side.
  for (int side = kTile; side >= 2; side = side * 3 / 4) {
    if (side > largest) continue;
    for (int z = Z0 + side - 1; z < Z1; ++z)
      for (int x = X0 + side - 1; x < X1; ++x) {
        // A claimed cell's rectangle covers the rest of its run along the row: skip over it.
        const int local = rectLocal_[static_cast<size_t>(Index(x, z))];
        if (local >= 0) {
          x = t.rects[static_cast<size_t>(local)].x1 - 1;
          continue;
        }
        if (square(x, z) < side || !free(x - side + 1, z - side + 1)) continue;
        int x0 = x - side + 1, z0 = z - side + 1, x1 = x + 1, z1 = z + 1;
        // Every cell is walkable (the square says so), and a rectangle claimed before is at least
        // this side each way, so it cannot lie inside the square without crossing its border: the
        // border alone tells whether the square is free.
        bool open = true;
        for (int k = 0; k < side && open; ++k)
          open = free(x0 + k, z0) && free(x0 + k, z1 - 1) && free(x0, z0 + k) && free(x1 - 1, z0 + k);
        if (!open) continue;
        auto rowFree = [&](int zz) {
          for (int xx = x0; xx < x1; ++xx)
            if (!free(xx, zz)) return false;
          return true;
        };
        auto colFree = [&](int xx) {
          for (int zz = z0; zz < z1; ++zz)
            if (!free(xx, zz)) return false;
          return true;
        };
        for (bool grew = true; grew;) {
          grew = false;
          if (z1 < Z1 && rowFree(z1)) ++z1, grew = true;
          if (z0 > Z0 && rowFree(z0 - 1)) --z0, grew = true;
          if (x1 < X1 && colFree(x1)) ++x1, grew = true;
          if (x0 > X0 && colFree(x0 - 1)) --x0, grew = true;
        }
        claim(x0, z0, x1, z1);
      }
  }
  // What is left: runs along the rows, grown down the rows.
  for (int z = Z0; z < Z1; ++z) {
    for (int x = X0; x < X1; ++x) {
      if (!free(x, z)) continue;
      int x1 = x + 1;
      while (x1 < X1 && free(x1, z)) ++x1;
      int z1 = z + 1;
      for (bool grow = true; grow && z1 < Z1; grow && ++z1) {
        for (int k = x; k < x1 && grow; ++k) grow = free(k, z1);
      }
      claim(x, z, x1, z1);
      x = x1 - 1;
    }
  }
}

void NavSurface::TileEdges(int tile) {
  Tile& t = tiles_[static_cast<size_t>(tile)];
  t.edgesDirty = false;
  t.edges.clear();
  constexpr int kPerTile = kTile * kTile;
  // A cell's rectangle as its tile's number and the rectangle within it, -1 when blocked.
  auto key = [&](int x, int z) {
    const int local = rectLocal_[static_cast<size_t>(Index(x, z))];
    return local < 0 ? -1 : TileOf(x, z) * kPerTile + local;
  };
  auto addRuns = [&](int id, bool alongX) {
    const CellRect& r = t.rects[static_cast<size_t>(id)];
    const int line = alongX ? r.z1 : r.x1;
    if (line >= (alongX ? h_ : w_)) return;
    const int from = alongX ? r.x0 : r.z0, to = alongX ? r.x1 : r.z1;
    int runStart = from, runKey = -1;
    for (int k = from; k <= to; ++k) {
      const int other = k < to ? (alongX ? key(k, line) : key(line, k)) : -1;
      if (other == runKey) continue;
      if (runKey >= 0) {
        const float c =
            alongX ? originZ_ + static_cast<float>(line) * cell_ : originX_ + static_cast<float>(line) * cell_;
        const float s0 = (alongX ? originX_ : originZ_) + static_cast<float>(runStart) * cell_;
        const float s1 = (alongX ? originX_ : originZ_) + static_cast<float>(k) * cell_;
        t.edges.push_back(
            {id, runKey, alongX ? Vector2{s0, c} : Vector2{c, s0}, alongX ? Vector2{s1, c} : Vector2{c, s1}, alongX});
      }
      runKey = other;
      runStart = k;
    }
  };
  for (int id = 0; id < static_cast<int>(t.rects.size()); ++id) {
    addRuns(id, true);
    addRuns(id, false);
  }
}

void NavSurface::BuildRects() {
  rectsDirty_ = false;
  const int tileCount = tilesX_ * tilesZ_;
  // A tile split again renumbers its rectangles, which the edges of the tiles below and to the
  // left of it name; the edges of a tile reach only into those above and to the right.
  for (int k = 0; k < tileCount; ++k) {
    if (!tiles_[static_cast<size_t>(k)].cellsDirty) continue;
    SplitTile(k);
    tiles_[static_cast<size_t>(k)].edgesDirty = true;
    tiles_[static_cast<size_t>(k)].regionsDirty = true;
    if (k % tilesX_ > 0) tiles_[static_cast<size_t>(k - 1)].edgesDirty = true;
    if (k >= tilesX_) tiles_[static_cast<size_t>(k - tilesX_)].edgesDirty = true;
  }
  tileFirst_.resize(static_cast<size_t>(tileCount) + 1);
  rects_.clear();
  for (int k = 0; k < tileCount; ++k) {
    if (tiles_[static_cast<size_t>(k)].edgesDirty) TileEdges(k);
    tileFirst_[static_cast<size_t>(k)] = static_cast<int32_t>(rects_.size());
    const std::vector<CellRect>& rects = tiles_[static_cast<size_t>(k)].rects;
    rects_.insert(rects_.end(), rects.begin(), rects.end());
  }
  tileFirst_[static_cast<size_t>(tileCount)] = static_cast<int32_t>(rects_.size());
  // Both sides of each shared edge get a portal.
  constexpr int kPerTile = kTile * kTile;
  auto global = [&](int32_t key) { return tileFirst_[static_cast<size_t>(key / kPerTile)] + key % kPerTile; };
  portalStart_.assign(rects_.size() + 1, 0);
  size_t edgeCount = 0;
  for (int k = 0; k < tileCount; ++k) {
    for (const TileEdge& e : tiles_[static_cast<size_t>(k)].edges) {
      ++portalStart_[static_cast<size_t>(tileFirst_[static_cast<size_t>(k)] + e.from) + 1];
      ++portalStart_[static_cast<size_t>(global(e.to)) + 1];
    }
    edgeCount += tiles_[static_cast<size_t>(k)].edges.size();
  }
  for (size_t r = 1; r < portalStart_.size(); ++r) portalStart_[r] += portalStart_[r - 1];
  portals_.resize(edgeCount * 2);
  fill_.assign(portalStart_.begin(), portalStart_.end() - 1);
  for (int k = 0; k < tileCount; ++k) {
    for (const TileEdge& e : tiles_[static_cast<size_t>(k)].edges) {
      const int32_t from = tileFirst_[static_cast<size_t>(k)] + e.from, to = global(e.to);
      // Crossing up (or right) the left end is the one at the smaller x (or the larger z).
      const Vector2 upLeft = e.alongX ? e.lo : e.hi, upRight = e.alongX ? e.hi : e.lo;
      portals_[static_cast<size_t>(fill_[static_cast<size_t>(from)]++)] = {to, upLeft, upRight};
      portals_[static_cast<size_t>(fill_[static_cast<size_t>(to)]++)] = {from, upRight, upLeft};
    }
  }
  rectNodes_.assign(rects_.size(), RectNode{});
  rectSearch_ = 0;
}

bool NavSurface::SearchRects(Vector2 a, Vector2 end, int startRect, int goalRect, std::vector<Vector2>& corners) {
  if (startRect < 0 || goalRect < 0) return false;
  if (++rectSearch_ == 0) {
    for (RectNode& r : rectNodes_) r.stamp = r.closed = 0;
    rectSearch_ = 1;
  }
  auto node = [&](int r) -> RectNode& {
    RectNode& n = rectNodes_[static_cast<size_t>(r)];
    if (n.stamp != rectSearch_) n = {kInf, {}, -1, rectSearch_, 0};
    return n;
  };
  open_.clear();
  auto push = [&](float f, int r) {
    open_.push_back({f, 0.0f, r});
    std::push_heap(open_.begin(), open_.end(), [](const Open& x, const Open& y) { return x.f > y.f; });
  };
  RectNode& s = node(startRect);
  s.g = 0;
  s.at = a;
  push(Vector2::Distance(a, end), startRect);
  bool found = false;
  while (!open_.empty()) {
    std::pop_heap(open_.begin(), open_.end(), [](const Open& x, const Open& y) { return x.f > y.f; });
    const int r = open_.back().cell;
    open_.pop_back();
    RectNode& cur = node(r);
    if (cur.closed == rectSearch_) continue;
    cur.closed = rectSearch_;
    if (r == goalRect) {
      found = true;
      break;
    }
    for (int32_t p = portalStart_[static_cast<size_t>(r)]; p < portalStart_[static_cast<size_t>(r) + 1]; ++p) {
      const Portal& portal = portals_[static_cast<size_t>(p)];
      RectNode& nb = node(portal.to);
      if (nb.closed == rectSearch_) continue;
      const Vector2 entry = CrossingPoint(cur.at, end, portal.a, portal.b);
      const float g = cur.g + Vector2::Distance(cur.at, entry);
      if (g >= nb.g) continue;
      nb.g = g;
      nb.at = entry;
      nb.via = p;
      push(g + Vector2::Distance(entry, end), portal.to);
    }
  }
  if (!found) return false;

  // The portals from the start to the goal, each narrowed a little so the path keeps off the
  // blocked corners at their ends, and each given twice, a hair inside the rectangle left and a hair
  // inside the one entered: a path that runs along a rectangle's side then stays in its cells.
  corridor_.clear();
  for (int r = goalRect; rectNodes_[static_cast<size_t>(r)].via >= 0;) {
    const int p = rectNodes_[static_cast<size_t>(r)].via;
    corridor_.push_back(p);
    // The portal's owner is the rectangle whose range holds it.
    r = static_cast<int>(std::upper_bound(portalStart_.begin(), portalStart_.end(), p) - portalStart_.begin()) - 1;
  }
  lefts_.clear();
  rights_.clear();
  lefts_.push_back(a);
  rights_.push_back(a);
  for (size_t k = corridor_.size(); k-- > 0;) {
    const Portal& p = portals_[static_cast<size_t>(corridor_[k])];
    const float length = Vector2::Distance(p.a, p.b);
    const float inset = Mathf::Min(0.2f * cell_, 0.25f * length) / Mathf::Max(length, 1e-6f);
    const Vector2 l = p.a + (p.b - p.a) * inset, r = p.b + (p.a - p.b) * inset;
    const Vector2 along = (p.b - p.a) / Mathf::Max(length, 1e-6f);
    const Vector2 across = Vector2{-along.y, along.x} * (0.02f * cell_);  // into the rectangle entered
    lefts_.push_back(l - across);
    rights_.push_back(r - across);
    lefts_.push_back(l + across);
    rights_.push_back(r + across);
  }
  lefts_.push_back(end);
  rights_.push_back(end);

  // The simple funnel: widen while the sides keep the apex in sight, and turn at the side the
  // other one crosses.
  auto area2 = [](Vector2 o, Vector2 p, Vector2 q) { return (q.x - o.x) * (p.y - o.y) - (p.x - o.x) * (q.y - o.y); };
  auto same = [](Vector2 p, Vector2 q) { return (p - q).SqrMagnitude() < 1e-12f; };
  Vector2 apex = a, left = lefts_[0], right = rights_[0];
  size_t leftAt = 0, rightAt = 0;
  const size_t count = lefts_.size();
  for (size_t i = 1; i < count; ++i) {
    const Vector2 l = lefts_[i], rt = rights_[i];
    if (area2(apex, right, rt) <= 0.0f) {
      if (same(apex, right) || area2(apex, left, rt) > 0.0f) {
        right = rt;
        rightAt = i;
      } else {
        apex = left;
        corners.push_back(apex);
        right = left;
        rightAt = leftAt;
        i = leftAt;
        continue;
      }
    }
    if (area2(apex, left, l) >= 0.0f) {
      if (same(apex, left) || area2(apex, right, l) < 0.0f) {
        left = l;
        leftAt = i;
      } else {
        apex = right;
        corners.push_back(apex);
        left = right;
        leftAt = rightAt;
        i = rightAt;
        continue;
      }
    }
  }
  if (!same(corners.back(), end)) corners.push_back(end);
  return true;
}

bool NavSurface::FindPath(Vector2 a, Vector2 b, std::vector<Vector2>& corners) {
  corners.clear();
  int ax = CellX(a.x), az = CellZ(a.y);
  int region = Region(ax, az);
  if (region < 0) return false;

  Vector2 end = b;
  int bx = CellX(b.x), bz = CellZ(b.y);
  if (Region(bx, bz) != region) {
    if (!Nearest(b, kInf, region, end)) return false;
    bx = CellX(end.x);
    bz = CellZ(end.y);
  }
  corners.push_back(a);
  if ((ax == bx && az == bz) || LineClear(a, end)) {
    corners.push_back(end);
    return true;
  }
  int start = Index(ax, az), goal = Index(bx, bz);
  if (rectsDirty_) BuildRects();
  const int startRect = RectAt(ax, az), goalRect = RectAt(bx, bz);
  // Near ends (round a building or two) cost the cells little, and their pulled path is the
  // shortest. Far ones go over the rectangles; that search leans towards the goal, so it runs from
  // either end and the shorter of the two pulled paths is kept.
  constexpr float kNear = 20.0f;
  // The rectangles' corridor need not hold the shortest way: each pulled path is tightened by sight.
  if (Vector2::Distance(a, end) >= kNear && SearchRects(a, end, startRect, goalRect, corners)) {
    backward_.clear();
    backward_.push_back(end);
    if (SearchRects(end, a, goalRect, startRect, backward_) && PolylineLength(backward_) < PolylineLength(corners))
      corners.assign(backward_.rbegin(), backward_.rend());
    Tighten(corners, false);
    return true;
  }
  corners.resize(1);
  if (CellPath(a, end, start, goal, corners)) return true;
  corners.clear();
  return false;
}

bool NavSurface::CellPath(Vector2 a, Vector2 end, int start, int goal, std::vector<Vector2>& corners) {
  // Both ends share a region, so a path exists; the cell-by-cell search stands behind the jumping
  // one should the jumps ever miss it.
  if (!Search(start, goal, true) && !Search(start, goal, false)) return false;

  // Pull the cell path taut: from each kept corner, keep the farthest cell in sight. Galloping over
  // the jump points and halving inside the run where sight is lost keeps this to a few line tests.
  const size_t n = cellPath_.size();
  auto point = [&](size_t i) {
    if (i == 0) return a;
    if (i + 1 == n) return end;
    int c = cellPath_[i];
    return CellCentre(c % w_, c / w_);
  };
  const size_t jumpCount = jumpIndex_.size();
  Vector2 anchor = a;
  size_t anchorAt = 0, next = 1;
  while (anchorAt + 1 < n) {
    while (next < jumpCount && jumpIndex_[next] <= anchorAt) ++next;
    size_t seen = anchorAt + 1;  // a neighbouring cell is always in sight
    while (next < jumpCount && LineClear(anchor, point(jumpIndex_[next]))) seen = jumpIndex_[next++];
    if (next == jumpCount) break;  // the end is in sight
    size_t hidden = jumpIndex_[next];
    while (hidden - seen > 1) {
      size_t mid = seen + (hidden - seen) / 2;
      if (LineClear(anchor, point(mid))) {
        seen = mid;
      } else {
        hidden = mid;
      }
    }
    anchor = point(seen);
    anchorAt = seen;
    corners.push_back(anchor);
  }
  corners.push_back(end);
  // The kept corners lie on the cell path, which may swing wide of the obstacle it turns round.
  Tighten(corners, true);
  return true;
}

void NavSurface::Tighten(std::vector<Vector2>& corners, bool slide) const {
  if (!slide) {
    for (size_t k = 1; k + 1 < corners.size();) {
      if (LineClear(corners[k - 1], corners[k + 1])) {
        corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(k));
      } else {
        ++k;
      }
    }
    return;
  }
  // Slide each corner towards the straight line past it while both legs stay open.
  for (size_t k = 1; k + 1 < corners.size();) {
    Vector2 prev = corners[k - 1], next = corners[k + 1], c = corners[k];
    if (LineClear(prev, next)) {
      corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    Vector2 chord = next - prev;
    float t = Mathf::Clamp01(Vector2::Dot(c - prev, chord) / Mathf::Max(chord.SqrMagnitude(), 1e-12f));
    Vector2 toward = prev + chord * t - c;
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 6; ++i) {
      float mid = 0.5f * (lo + hi);
      Vector2 p = c + toward * mid;
      if (LineClear(prev, p) && LineClear(p, next)) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    corners[k] = c + toward * lo;
    ++k;
  }
  // A corner slid as far as its legs allow may still stand off the obstacle where the legs touch it
  // farther along (round a rounded footprint): cut it while the cut stays open. The two corners left
  // sit nearer the outline, and the path is shorter.
  for (size_t k = 1; k + 1 < corners.size(); ++k) {
    const Vector2 prev = corners[k - 1], next = corners[k + 1], c = corners[k];
    float lo = 0.0f, hi = 0.5f;
    for (int i = 0; i < 4; ++i) {
      const float mid = 0.5f * (lo + hi);
      if (LineClear(c + (prev - c) * mid, c + (next - c) * mid)) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    if (lo <= 0.0f) continue;
    corners[k] = c + (prev - c) * lo;
    corners.insert(corners.begin() + static_cast<std::ptrdiff_t>(k) + 1, c + (next - c) * lo);
    ++k;
  }
}

}  // namespace bf
