// Our path query against Recast/Detour on the shipped level, side by side in one run.
//
// The main scene is loaded as the game loads it (bridge open) and its surface is handed to Recast
// cell for cell: every walkable cell of our grid, as quads at the same cell size, with no erosion
// of Recast's own (ours is already in the cells), so both plan on the same free space. Detour's
// query is findNearestPoly for both ends, findPath and findStraightPath; ours is FindPath. Each
// case reports both times per path, their ratio (ours / Detour's: below 1 is faster), and how
// far the path lengths agree (the share within 2 %, the worst difference, and the share where ours
// is more than 2 % longer).
#include <benchmark/benchmark.h>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/game_session.h"
#include "platform/navigation/navigation.h"
#include "platform/scene/navigation_components.h"

namespace bf {
namespace {

using Clock = std::chrono::steady_clock;

struct Pair {
  Vector3 from, to;
};

// The corners leave out the start, so the sum begins at from. Heights are dropped, so only ground
// distance counts: from (0, 0) through (3, 4) to (3, 10) gives 5 + 6 = 11. No corners give 0.
float PathLength(const Vector3& from, const std::vector<Vector3>& corners) {
  float length = 0;
  Vector3 at = from;
  for (const Vector3& c : corners) {
    length += Vector3::Distance({at.x, 0, at.z}, {c.x, 0, c.z});
    at = c;
  }
  return length;
}

// Detour on a navmesh Recast builds from our cells.
class Detour {
 public:
  // Turns the grid into triangles, takes them through Recast's stages to a polygon mesh, then
  // loads that into Detour. Each stage runs only while ok_ holds, so the first failure skips the
  // rest and leaves ok() false.
  explicit Detour(const NavWorld& nav) {
    const float cs = nav.settings().cellSize;
    const Vector2 origin = nav.gridOrigin();
    const int w = nav.gridWidth(), h = nav.gridHeight();
    // Runs of walkable cells as quads drawn a hair inside their cells.
    std::vector<float> verts;
    std::vector<int> tris;
    // The quads are drawn in by a hundredth of a cell, since an edge lying exactly on a cell
    // border could mark the neighbouring cell as well.
    const float e = 0.01f * cs;
    for (int j = 0; j < h; ++j) {
      int i = 0;
      while (i < w) {
        // Tests the centre of cell x in row j. The grid's origin is a Vector2 whose y stands for
        // world z.
        auto walkable = [&](int x) {
          return nav.IsWalkable(
              {origin.x + (static_cast<float>(x) + 0.5f) * cs, 0, origin.y + (static_cast<float>(j) + 0.5f) * cs});
        };
        if (!walkable(i)) {
          ++i;
          continue;
        }
        // Grows the run to the first blocked cell, which end then names: with cells 3, 4 and 5
        // walkable and 6 not, i = 3 and end = 6 make one quad three cells wide. Carrying on from
        // end means no cell is covered twice.
        int end = i;
        while (end < w && walkable(end)) ++end;
        const float x0 = origin.x + static_cast<float>(i) * cs + e, x1 = origin.x + static_cast<float>(end) * cs - e;
        const float z0 = origin.y + static_cast<float>(j) * cs + e, z1 = origin.y + static_cast<float>(j + 1) * cs - e;
        // Index of the quad's first corner, three floats to a vertex; it must be taken before the
        // four new ones are pushed.
        const int base = static_cast<int>(verts.size() / 3);
        for (float v : {x0, 0.0f, z0, x1, 0.0f, z0, x1, 0.0f, z1, x0, 0.0f, z1}) verts.push_back(v);
        // Two triangles over corners 0 to 3, wound so that their normals point up.
        for (int t : {0, 2, 1, 0, 3, 2}) tris.push_back(base + t);
        i = end;
      }
    }
    const int nv = static_cast<int>(verts.size() / 3), nt = static_cast<int>(tris.size() / 3);

    rcConfig cfg{};
    cfg.cs = cs;
    cfg.ch = 0.2f;
    cfg.walkableSlopeAngle = 45;
    // Height and climb are counted here in voxels of ch = 0.2: 10 of them are 2 units and 2 are
    // 0.4. Detour's parameters below give the same limits in world units, so a change to one must
    // be made to the other.
    cfg.walkableHeight = 10;
    cfg.walkableClimb = 2;
    cfg.walkableRadius = 0;  // our cells are eroded already
    cfg.maxEdgeLen = 0;
    cfg.maxSimplificationError = 0.01f;  // keep the cells' outline: both sides see the same walls
    // With no minimum area, small islands of walkable cells are kept rather than dropped; regions
    // under the merge size are joined to neighbours where possible.
    cfg.minRegionArea = 0;
    cfg.mergeRegionArea = 400;
    // Six is also Detour's own limit of vertices per polygon; dtCreateNavMeshData refuses more.
    cfg.maxVertsPerPoly = 6;
    // The box starts at our grid's origin and spans the same number of cells, so Recast's cells
    // fall exactly on ours. Its height from -1 to 1 takes in the quads at 0.
    cfg.bmin[0] = origin.x;
    cfg.bmin[1] = -1;
    cfg.bmin[2] = origin.y;
    cfg.bmax[0] = origin.x + static_cast<float>(w) * cs;
    cfg.bmax[1] = 1;
    cfg.bmax[2] = origin.y + static_cast<float>(h) * cs;
    cfg.width = w;
    cfg.height = h;

    rcContext ctx(false);
    rcHeightfield* hf = rcAllocHeightfield();
    ok_ = rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
    // All triangles are marked walkable outright, with no slope test, because the quads come only
    // from walkable cells.
    std::vector<unsigned char> areas(static_cast<size_t>(nt), RC_WALKABLE_AREA);
    ok_ = ok_ && rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *hf, cfg.walkableClimb);
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    ok_ = ok_ && rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
    // The region step partitions by this distance field, so it has to be built first.
    ok_ = ok_ && rcBuildDistanceField(&ctx, *chf);
    ok_ = ok_ && rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
    rcContourSet* cset = rcAllocContourSet();
    ok_ = ok_ && rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    ok_ = ok_ && rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh);
    // The level is flat: the polygons need no detail mesh.
    polys_ = pmesh->npolys;
    if (!ok_) std::fprintf(stderr, "recast: the navmesh did not build from %d quads\n", nt / 2);
    if (ok_) {
      // A Detour filter refuses a polygon that shares no flag with its include flags, and Recast
      // leaves the flags to the caller. Any nonzero bit would do, as the filter below includes all
      // sixteen.
      for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = 1;
      dtNavMeshCreateParams p{};
      // These pointers are only borrowed: dtCreateNavMeshData copies what it needs into data, so
      // the polygon mesh can be freed at the end of the constructor.
      p.verts = pmesh->verts;
      p.vertCount = pmesh->nverts;
      p.polys = pmesh->polys;
      p.polyAreas = pmesh->areas;
      p.polyFlags = pmesh->flags;
      p.polyCount = pmesh->npolys;
      p.nvp = pmesh->nvp;
      p.walkableHeight = 2;
      p.walkableRadius = 0;
      p.walkableClimb = 0.4f;
      rcVcopy(p.bmin, pmesh->bmin);
      rcVcopy(p.bmax, pmesh->bmax);
      p.cs = cfg.cs;
      p.ch = cfg.ch;
      p.buildBvTree = true;
      unsigned char* data = nullptr;
      int size = 0;
      ok_ = dtCreateNavMeshData(&p, &data, &size);
      mesh_ = dtAllocNavMesh();
      // The flag hands data over to the mesh, which frees it when it is itself freed.
      ok_ = ok_ && dtStatusSucceed(mesh_->init(data, size, DT_TILE_FREE_DATA));
      query_ = dtAllocNavMeshQuery();
      // This is the largest node pool Detour's 16-bit node indices allow; with a small pool a long
      // search can run out and return a partial path.
      ok_ = ok_ && dtStatusSucceed(query_->init(mesh_, 65535));
      if (!ok_) std::fprintf(stderr, "detour: the navmesh of %d polygons did not load\n", pmesh->npolys);
    }
    // Outside the ok_ branch, so Recast's intermediate objects are released after a failed build
    // too.
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    filter_.setIncludeFlags(0xffff);
  }
  ~Detour() {
    // The query points into the mesh, so it goes first. Both are null if Recast's stages failed,
    // which Detour's free functions accept.
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
  }

  bool ok() const { return ok_; }
  int polys() const { return polys_; }

  // The straight path's corners after the start, as our FindPath gives them; false without one.
  bool FindPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) {
    corners.clear();
    // Half extents of the search box: an end may be moved up to 2 units along x or z to reach a
    // polygon. A reference left at 0 means none was found.
    const float ext[3] = {2, 4, 2};
    const float s[3] = {from.x, 0, from.z}, e[3] = {to.x, 0, to.z};
    dtPolyRef sref = 0, eref = 0;
    float sp[3], ep[3];
    query_->findNearestPoly(s, ext, &filter_, &sref, sp);
    query_->findNearestPoly(e, ext, &filter_, &eref, ep);
    if (!sref || !eref) return false;
    int npolys = 0;
    // Finds only the corridor of polygons; findStraightPath then pulls a line taut through it to
    // get corners. If the goal can't be reached, Detour gives the corridor to the nearest polygon
    // it found, and that still returns true here.
    query_->findPath(sref, eref, sp, ep, &filter_, polys_buf_, &npolys, kMaxPolys);
    if (npolys == 0) return false;
    int nstraight = 0;
    query_->findStraightPath(sp, ep, polys_buf_, npolys, straight_, nullptr, nullptr, &nstraight, kMaxStraight);
    // Point 0 is the start and is skipped; point i sits at floats 3i to 3i + 2. If start and end
    // coincide there is just that one point, so the result is true with no corners, a case Compare
    // leaves out.
    for (int i = 1; i < nstraight; ++i) corners.push_back({straight_[3 * i], 0, straight_[3 * i + 2]});
    return nstraight > 0;
  }

 private:
  static constexpr int kMaxPolys = 4096;
  static constexpr int kMaxStraight = 512;
  bool ok_ = false;
  int polys_ = 0;
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  dtQueryFilter filter_;
  dtPolyRef polys_buf_[kMaxPolys];
  float straight_[kMaxStraight * 3];
};

// The shipped level, loaded once for every case.
struct Level {
  std::string dir;
  std::unique_ptr<GameSession> session;
  // Owned by the session's world, so it is valid only while session lives. It stays null if
  // loading stops early, and ok() reports that.
  NavWorld* nav = nullptr;
  std::unique_ptr<Detour> detour;
  std::vector<Vector3> buildings;  // centres of the bases' buildings

  Level() {
    dir = "/dev/shm/bf_detour_bench_" + std::to_string(::getpid());
    SessionOptions opt;
    opt.saveDir = dir;
    opt.fresh = true;
    session = std::make_unique<GameSession>("bench", opt, nullptr);
    session->LoadAssets();
    if (!session->LoadFirstScene(0)) return;
    session->RegisterCommands();
    Console& c = session->console();
    // The order matters: the fence can be found by its path only once the scene holding it has
    // loaded.
    for (const char* line : {"scene 1", "active /Level/BridgeFence 0"}) {
      const ConsoleResult r = c.Execute(line);
      for (int i = 0; i < 2; ++i) session->world().Step(1.0f / 60.0f);  // a scene loads at the frame's end
      if (!r.ok) {
        std::fprintf(stderr, "%s: %s\n", line, r.text.c_str());
        return;
      }
    }
    for (int i = 0; i < 3; ++i) session->world().Step(1.0f / 60.0f);
    nav = &NavSystem::Of(session->world()).nav();
    for (const char* base : {"/Level/Base", "/Level/EnemyBase"})
      if (GameObject* go = session->world().FindByPath(base))
        for (Transform* child : go->transform()->children())
          if (child->gameObject()->activeInHierarchy()) buildings.push_back(child->position());
    detour = std::make_unique<Detour>(*nav);
  }
  ~Level() {
    // The session closes before its save folder is deleted, so the folder is still there for as
    // long as the session lives.
    detour.reset();
    session.reset();
    std::filesystem::remove_all(dir);
  }
  bool ok() const { return nav && detour && detour->ok(); }

  // Accepts a point within 0.5 of the walkable surface and hands back the snapped position, which
  // is what the pairs store.
  bool Walkable(Vector3 p, Vector3& out) const { return nav->SamplePosition(p, 0.5f, out); }
};

Level& TheLevel() {
  // Built on the first call, before any timed loop, and kept until the program exits. A failed
  // load is not tried again: each case then skips with an error.
  static Level level;
  return level;
}

struct Lcg {
  uint32_t s;
  float Next(float lo, float hi) {
    // The state wraps at 32 bits by design. Dropping the low 8 bits leaves 24, which a float holds
    // exactly, and dividing by 2^24 gives 0 up to just below 1: a state of 2^31 gives 0.5, so -40
    // to 40 yields 0.
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
  }
};

std::vector<Pair> AcrossTheRiver(Level& level) {
  std::vector<Pair> pairs;
  Lcg rng{7u};
  // Draws again until 50 pairs have both ends on walkable ground, so both boxes must contain some.
  // The fixed seed gives the same pairs on each run over the same level.
  while (pairs.size() < 50) {
    Vector3 a, b;
    if (level.Walkable({rng.Next(-40, 40), 0, rng.Next(-70, -20)}, a) &&
        level.Walkable({rng.Next(-40, 40), 0, rng.Next(35, 90)}, b))
      pairs.push_back({a, b});
  }
  return pairs;
}

std::vector<Pair> AroundBuildings(Level& level) {
  std::vector<Pair> pairs;
  for (const Vector3& c : level.buildings) {
    // Takes reaches of 5, 7 and 9 on both axes, so at most six pairs a building. The ends lie on
    // opposite sides of its centre, so where the building blocks the straight line the path must
    // bend round it.
    for (float reach = 5; reach <= 9; reach += 2) {
      Vector3 a, b;
      if (level.Walkable(c + Vector3{-reach, 0, 0}, a) && level.Walkable(c + Vector3{reach, 0, 0}, b))
        pairs.push_back({a, b});
      if (level.Walkable(c + Vector3{0, 0, -reach}, a) && level.Walkable(c + Vector3{0, 0, reach}, b))
        pairs.push_back({a, b});
    }
  }
  return pairs;
}

std::vector<Pair> RandomPairs(Level& level) {
  std::vector<Pair> pairs;
  Lcg rng{99u};
  while (pairs.size() < 1000) {
    Vector3 a, b;
    // Both ends come from the same wide box, so a pair may lie on one bank or span the river.
    if (level.Walkable({rng.Next(-58, 58), 0, rng.Next(-78, 108)}, a) &&
        level.Walkable({rng.Next(-58, 58), 0, rng.Next(-78, 108)}, b))
      pairs.push_back({a, b});
  }
  return pairs;
}

void Compare(benchmark::State& state, std::vector<Pair> (*make)(Level&)) {
  Level& level = TheLevel();
  if (!level.ok()) {
    state.SkipWithError("the level or its navmesh did not build");
    return;
  }
  // Made once outside the timed loop, so the sampling costs neither side anything.
  const std::vector<Pair> pairs = make(level);
  std::vector<Vector3> ours, theirs;
  ours.reserve(512);
  theirs.reserve(512);
  double oursSeconds = 0, detourSeconds = 0;
  long long paths = 0;
  for (auto _ : state) {
    for (const Pair& p : pairs) {
      // The two queries run back to back on each pair and share the middle reading, so a change in
      // the machine's speed during the run falls on both alike.
      const auto t0 = Clock::now();
      level.nav->FindPath(p.from, p.to, ours);
      const auto t1 = Clock::now();
      level.detour->FindPath(p.from, p.to, theirs);
      const auto t2 = Clock::now();
      oursSeconds += std::chrono::duration<double>(t1 - t0).count();
      detourSeconds += std::chrono::duration<double>(t2 - t1).count();
      benchmark::DoNotOptimize(ours.data());
      benchmark::DoNotOptimize(theirs.data());
      ++paths;
    }
  }
  int compared = 0, within = 0, longer = 0;
  double worst = 0;
  // Lengths are compared in a separate untimed pass, once per pair however many iterations ran.
  for (const Pair& p : pairs) {
    const bool a = level.nav->FindPath(p.from, p.to, ours);
    const bool b = level.detour->FindPath(p.from, p.to, theirs);
    if (!a || !b || ours.empty() || theirs.empty()) continue;
    const double lo = PathLength(p.from, ours), lt = PathLength(p.from, theirs);
    // Guards the division below against paths of almost no length.
    if (lt < 1e-3) continue;
    const double diff = std::fabs(lo - lt) / lt;
    ++compared;
    // The comparisons add 1 or 0. Against a Detour length of 100, ours at 103 differs by 0.03 and
    // counts as longer; at 97 it is also outside the 2 % but not longer; at 101 it is within.
    within += diff <= 0.02;
    longer += lo > lt * 1.02;
    worst = std::max(worst, diff);
  }
  state.counters["pairs"] = static_cast<double>(pairs.size());
  // Averaged over single queries, not iterations: 0.5 s over 50,000 paths is 10 microseconds.
  state.counters["ours_us"] = oursSeconds / static_cast<double>(paths) * 1e6;
  state.counters["detour_us"] = detourSeconds / static_cast<double>(paths) * 1e6;
  state.counters["ratio"] = oursSeconds / detourSeconds;
  // The share is of the compared pairs, not of all pairs, and is 0 when none could be compared.
  state.counters["within_2pct"] = compared ? static_cast<double>(within) / compared : 0;
  state.counters["worst_len_diff"] = worst;
  // Of the paths that differ by more than 2 %, the share where ours is the longer one.
  state.counters["ours_longer_2pct"] = compared ? static_cast<double>(longer) / compared : 0;
  state.counters["detour_polys"] = level.detour->polys();
}

void BM_PathAcrossTheRiver(benchmark::State& state) { Compare(state, &AcrossTheRiver); }
void BM_PathAroundBuildings(benchmark::State& state) { Compare(state, &AroundBuildings); }
void BM_PathRandomPairs(benchmark::State& state) { Compare(state, &RandomPairs); }
// One iteration runs the case's whole set of pairs, so the reported time is for the set and both
// planners together; the counters hold the figures per path.
BENCHMARK(BM_PathAcrossTheRiver)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PathAroundBuildings)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PathRandomPairs)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace bf

BENCHMARK_MAIN();
