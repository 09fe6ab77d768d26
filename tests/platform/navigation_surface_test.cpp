#include "platform/navigation/surface.h"

#include <gtest/gtest.h>

#include "alloc_counter.h"

#include <memory>
#include <string>
#include <vector>

namespace bf {
namespace {

// A field with a river and two bridges, the size of a level (more than one tile each way), and
// buildings of every shape, more of them put across the tiles' borders and on their corners.
struct Level {
  std::vector<NavShape> areas = {NavShape::Rect(-70, -50, 70, 80), NavShape::Rect(-70, 15, 70, 25),
                                 NavShape::Rect(-6, 15, 6, 25), NavShape::Rect(40, 15, 48, 25)};
  std::vector<NavShape> buildings = {
      NavShape::Box({-7, 0, -19}, {6, 2, 6}),             // on a tiles' corner
      NavShape::Box({0, 0, 0}, {10, 2, 10}),              // the town hall
      NavShape::Box({25, 0, 5}, {4, 2, 12}, 30.0f),       // across x 25
      NavShape::Circle({-20, 0, 13}, 3.0f),               // across z 13
      NavShape::Box({-40, 0, -30}, {8, 2, 3}, 45.0f),     // near x -39
      NavShape::Circle({10, 0, 40}, 4.0f),                // over the river
      NavShape::Box({0, 0, 20}, {3, 2, 3}),               // in the bridge
      NavShape::Polygon({{50, -10}, {60, -5}, {55, 5}}),  // near x 57
      NavShape::Box({-7, 0, 45}, {20, 2, 2}),             // a wall across x -7 at z 45
      NavShape::Box({-60, 0, 60}, {5, 2, 5}),
      NavShape::Box({30, 0, -40}, {2, 2, 30}),  // a long wall
      NavShape::Circle({-30, 0, 0}, 1.0f),
  };
  std::vector<bool> up;

  Level() {
    NavSurface grid;
    grid.Build(Paint(), 0.5f, 0.5f);
    const float tile = static_cast<float>(NavSurface::kTile) * 0.5f;
    for (float x = grid.originX() + tile; x < 70.0f; x += tile) {
      for (float z = grid.originZ() + tile; z < 80.0f; z += tile) {
        buildings.push_back(NavShape::Box({x, 0, z}, {5, 2, 5}, 20.0f));
        buildings.push_back(NavShape::Circle({x - 30.0f, 0, z}, 2.5f));
      }
      buildings.push_back(NavShape::Box({x, 0, -30.0f}, {3, 2, 9}));
    }
    for (float z = grid.originZ() + tile; z < 80.0f; z += tile)
      buildings.push_back(NavShape::Box({-50, 0, z}, {9, 2, 3}));
    up.assign(buildings.size(), false);
  }

  std::vector<NavSurface::PaintArea> Paint() const {
    return {{&areas[0], true}, {&areas[1], false}, {&areas[2], true}, {&areas[3], true}};
  }
  std::unique_ptr<NavSurface> Fresh() const {
    auto s = std::make_unique<NavSurface>();
    s->Build(Paint(), 0.5f, 0.5f);
    for (size_t k = 0; k < buildings.size(); ++k)
      if (up[k]) s->Carve(buildings[k], +1);
    return s;
  }
};

void ExpectSameRects(NavSurface& local, NavSurface& full) {
  const std::vector<NavSurface::CellRect>& rects = local.Rects();
  ASSERT_EQ(rects.size(), full.Rects().size());
  for (size_t r = 0; r < rects.size(); ++r) EXPECT_EQ(rects[r], full.Rects()[r]) << "rect " << r;
  EXPECT_EQ(local.PortalStart(), full.PortalStart());
  ASSERT_EQ(local.Portals().size(), full.Portals().size());
  for (size_t p = 0; p < local.Portals().size(); ++p) {
    const NavSurface::Portal &a = local.Portals()[p], &b = full.Portals()[p];
    EXPECT_TRUE(a.to == b.to && a.a == b.a && a.b == b.b) << "portal " << p;
  }
  // The rectangles cover the walkable cells, each once.
  long area = 0;
  for (size_t r = 0; r < rects.size(); ++r) {
    const NavSurface::CellRect& c = rects[r];
    area += static_cast<long>(c.x1 - c.x0) * (c.z1 - c.z0);
    for (int z = c.z0; z < c.z1; ++z)
      for (int x = c.x0; x < c.x1; ++x) ASSERT_EQ(local.RectAt(x, z), static_cast<int>(r));
  }
  EXPECT_EQ(area, local.walkableCount());
}

// Regions as a flood fill over the cells numbers them: in the order of each one's first cell.
std::vector<int> FloodRegions(const NavSurface& s, int& count) {
  const int w = s.width(), h = s.height();
  std::vector<int> region(static_cast<size_t>(w) * static_cast<size_t>(h), -1), queue;
  count = 0;
  for (int start = 0; start < w * h; ++start) {
    if (!s.WalkableCell(start % w, start / w) || region[static_cast<size_t>(start)] >= 0) continue;
    queue.assign(1, start);
    region[static_cast<size_t>(start)] = count;
    for (size_t head = 0; head < queue.size(); ++head) {
      const int c = queue[head];
      for (int nb : {c + 1, c - 1, c + w, c - w}) {
        if (!s.WalkableCell(nb % w, nb / w) || region[static_cast<size_t>(nb)] >= 0) continue;
        region[static_cast<size_t>(nb)] = count;
        queue.push_back(nb);
      }
    }
    ++count;
  }
  return region;
}

// Every cell's region as a flood fill numbers it, and the nearest point of every region to points
// all over the level (most far outside it, where the region's edge cells are searched).
int ExpectSameRegions(NavSurface& live, NavSurface& full) {
  int count = 0;
  const std::vector<int> expected = FloodRegions(full, count);
  const int w = live.width();
  int wrong = 0;
  for (int z = 0; z < live.height(); ++z)
    for (int x = 0; x < w; ++x) {
      const int want = expected[static_cast<size_t>(z * w + x)];
      if (live.Region(x, z) == want && full.Region(x, z) == want) continue;
      if (wrong++ == 0)
        ADD_FAILURE() << "cell " << x << ", " << z << ": " << live.Region(x, z) << " " << full.Region(x, z) << " want "
                      << want;
    }
  EXPECT_EQ(wrong, 0);
  for (float x = -69; x <= 69; x += 11.5f)
    for (float z = -49; z <= 79; z += 10.7f)
      for (int r = -1; r < count; ++r) {
        Vector2 a{-1000, -1000}, b{-1000, -1000};
        const bool ok = live.Nearest({x, z}, 1e9f, r, a);
        EXPECT_EQ(ok, full.Nearest({x, z}, 1e9f, r, b));
        EXPECT_TRUE(a == b) << "region " << r << " from " << x << ", " << z;
      }
  return count;
}

TEST(NavSurface, RectanglesKeptUpToDateTileByTileMatchAFullRebuild) {
  Level level;
  for (size_t k : {1u, 3u, 5u, 8u}) level.up[k] = true;
  std::unique_ptr<NavSurface> live = level.Fresh();
  live->Rects();

  // Each step toggles buildings on the live surface; two at once is a building moved.
  std::vector<std::vector<size_t>> steps = {{0},  {1}, {2}, {3}, {4},    {5},     {6},        {7}, {8}, {9},   {10},
                                            {11}, {0}, {1}, {6}, {2, 3}, {8, 10}, {4, 7, 11}, {1}, {6}, {0, 2}};
  // Walls closing the bridges split the level in two regions, and open it again.
  const size_t wall = level.buildings.size();
  level.buildings.push_back(NavShape::Box({0, 0, 20}, {20, 2, 6}));
  level.buildings.push_back(NavShape::Box({44, 0, 20}, {14, 2, 6}));
  level.up.resize(level.buildings.size(), false);
  for (std::vector<size_t> step : {std::vector<size_t>{wall}, {wall + 1}, {5}, {wall}, {wall, 2}, {wall + 1, 6}})
    steps.push_back(step);
  std::vector<Vector2> ends;
  for (float x = -65; x <= 65; x += 26)
    for (float z = -45; z <= 75; z += 24) ends.push_back({x + 0.3f, z + 0.1f});
  int split = 0;
  for (size_t s = 0; s < steps.size(); ++s) {
    std::string toggled;
    for (size_t k : steps[s]) {
      level.up[k] = !level.up[k];
      live->Carve(level.buildings[k], level.up[k] ? +1 : -1);
      toggled += std::to_string(k) + (level.up[k] ? " up " : " down ");
    }
    SCOPED_TRACE("step " + std::to_string(s) + ": " + toggled);
    std::unique_ptr<NavSurface> full = level.Fresh();
    ASSERT_EQ(live->walkableCount(), full->walkableCount());
    ExpectSameRects(*live, *full);
    split += ExpectSameRegions(*live, *full) > 1;

    std::vector<Vector2> a, b;
    int found = 0;
    for (Vector2 from : ends) {
      if (!live->WalkablePoint(from)) continue;
      for (Vector2 to : ends) {
        const bool ok = live->FindPath(from, to, a);
        ASSERT_EQ(ok, full->FindPath(from, to, b));
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(a[i] == b[i]) << "corner " << i;
        found += ok && a.size() > 2;
      }
    }
    EXPECT_GT(found, 50);  // the pairs turn round obstacles, so the rectangles are searched
  }
  EXPECT_GE(split, 3);
}

// Planning allocates nothing once its buffers have grown: agents replanned round a building that
// rises and falls, and paths asked of the world, the rectangles brought up to date in between.
TEST(NavSurface, WarmPlanningAllocatesNothing) {
  Level level;
  NavWorld world;
  for (size_t k = 0; k < level.areas.size(); ++k) world.AddArea(level.areas[k], k != 1);
  std::vector<NavObstacle*> buildings;
  for (const NavShape& b : level.buildings) buildings.push_back(world.CreateObstacle(b, true));
  world.Build();
  std::vector<NavAgent*> agents;
  for (float x = -60; x <= 60; x += 15) agents.push_back(world.CreateAgent({x, 0, -45}));
  std::vector<Vector3> corners;
  auto plan = [&](int round) {
    buildings[1]->SetEnabled(round % 2 == 0);  // the town hall
    buildings[5]->SetEnabled(round % 2 == 1);
    for (size_t i = 0; i < agents.size(); ++i)
      agents[i]->SetDestination({60.0f - 15.0f * static_cast<float>(i), 0, 70});
    world.Update(0.02f);
    for (float x = -60; x <= 60; x += 20) ASSERT_TRUE(world.FindPath({x, 0, 70}, {-x, 0, -45}, corners));
  };
  for (int round = 0; round < 4; ++round) plan(round);
  for (NavAgent* a : agents) ASSERT_TRUE(a->hasPath());
  test::AllocationScope scope;
  for (int round = 0; round < 4; ++round) plan(round);
  EXPECT_EQ(scope.count(), 0);
}

}  // namespace
}  // namespace bf
