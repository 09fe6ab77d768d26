#include "platform/navigation/navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace bf {
namespace {

constexpr float kDt = 1.0f / 60.0f;

void Simulate(NavWorld& world, float seconds) {
  for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) world.Update(kDt);
}

float FlatDistance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

float PathLength(const std::vector<Vector3>& corners) {
  float length = 0.0f;
  for (size_t i = 1; i < corners.size(); ++i) length += FlatDistance(corners[i - 1], corners[i]);
  return length;
}

// Smallest distance from the segments of a path to a shape, sampled every 2 cm.
float Clearance(const std::vector<Vector3>& corners, const NavShape& shape) {
  float best = INFINITY;
  for (size_t i = 1; i < corners.size(); ++i) {
    Vector3 a = corners[i - 1], b = corners[i];
    int steps = std::max(1, static_cast<int>(FlatDistance(a, b) / 0.02f));
    for (int k = 0; k <= steps; ++k) {
      Vector3 p = Vector3::LerpUnclamped(a, b, static_cast<float>(k) / steps);
      best = std::min(best, shape.Distance(p.x, p.z));
    }
  }
  return best;
}

// A 40 m square field.
void Field(NavWorld& world) { world.AddArea(NavShape::Rect(-20, -20, 20, 20), true); }

// The level's crossing in small: a field with a river across z 15..25 and one bridge at x -6..6.
void RiverField(NavWorld& world) {
  world.AddArea(NavShape::Rect(-30, -20, 30, 40), true);
  world.AddArea(NavShape::Rect(-30, 15, 30, 25), false);
  world.AddArea(NavShape::Rect(-6, 15, 6, 25), true);
  world.Build();
}

TEST(Navigation, AgentWalksAroundAnObstacleAndStopsAtItsStoppingDistance) {
  NavWorld world;
  Field(world);
  NavShape block = NavShape::Box({0, 0, 0}, {8, 2, 3}, 30.0f);
  world.CreateObstacle(block);
  world.Build();

  NavAgent* agent = world.CreateAgent({1, 0, -10});
  agent->stoppingDistance = 0.75f;
  EXPECT_EQ(agent->remainingDistance(), 0.0f);  // no path yet
  ASSERT_TRUE(agent->SetDestination({-1, 3, 10}));
  // Until the next update plans it, the straight distance stands in.
  EXPECT_TRUE(agent->pathPending());
  EXPECT_NEAR(agent->remainingDistance(), std::hypot(2.0f, 20.0f), 1e-3f);

  world.Update(kDt);
  ASSERT_TRUE(agent->hasPath());
  std::vector<Vector3> path(agent->corners().begin(), agent->corners().end());
  path.insert(path.begin(), agent->position());
  EXPECT_GE(path.size(), 3u) << "a detour needs a corner";
  EXPECT_GT(Clearance(path, block), 0.3f);
  float initial = agent->remainingDistance();
  EXPECT_GT(initial, std::hypot(2.0f, 20.0f) + 0.5f);
  EXPECT_NEAR(agent->pathEnd().y, 0.0f, 1e-6f);

  float last = initial;
  float closest = INFINITY;
  bool rose = false;
  for (int frame = 0; frame < 15 * 60 && !agent->arrived(); ++frame) {
    world.Update(kDt);
    float remaining = agent->remainingDistance();
    rose = rose || remaining > last + 1e-3f;
    last = remaining;
    closest = std::min(closest, block.Distance(agent->position().x, agent->position().z));
  }
  EXPECT_FALSE(rose) << "remaining distance only falls on an open walk";
  EXPECT_TRUE(agent->arrived());
  EXPECT_LE(agent->remainingDistance(), agent->stoppingDistance) << "arrival reads as arrival";
  EXPECT_NEAR(agent->remainingDistance(), 0.75f, 0.05f);
  EXPECT_NEAR(FlatDistance(agent->position(), {-1, 0, 10}), 0.75f, 0.05f);
  EXPECT_GE(closest, agent->radius - 0.15f) << "the body kept clear of the obstacle";
  EXPECT_EQ(agent->velocity().Magnitude(), 0.0f);
  // It faced the way it walked: the last leg heads up the field.
  EXPECT_LT(std::fabs(Mathf::DeltaAngle(agent->yaw(), 0.0f)), 45.0f);
}

TEST(Navigation, DestinationInTheRiverGoesToTheNearestReachablePoint) {
  struct Case {
    const char* name;
    Vector3 target;
    float endMinZ, endMaxZ;
    bool crossesBridge;
  };
  const Case cases[] = {
      {"near bank", {20, 0, 17}, 14.0f, 14.5f, false},
      {"far bank", {20, 0, 23.5f}, 25.5f, 26.0f, true},
      {"beyond the field", {20, 0, -60}, -19.5f, -19.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavWorld world;
    RiverField(world);
    NavAgent* agent = world.CreateAgent({20, 0, 0});
    ASSERT_TRUE(agent->SetDestination(c.target));
    world.Update(kDt);
    ASSERT_TRUE(agent->hasPath());
    Vector3 end = agent->pathEnd();
    EXPECT_NEAR(end.x, 20.0f, 0.3f);
    EXPECT_GE(end.z, c.endMinZ);
    EXPECT_LE(end.z, c.endMaxZ);
    bool onBridge = false;
    for (const Vector3& p : agent->corners())
      onBridge = onBridge || (std::fabs(p.x) < 6.0f && p.z > 14.0f && p.z < 26.0f);
    EXPECT_EQ(onBridge, c.crossesBridge);
    Simulate(world, 30.0f);
    EXPECT_TRUE(agent->arrived());
    EXPECT_LT(FlatDistance(agent->position(), end), 0.05f);
  }

  NavWorld world;
  RiverField(world);
  Vector3 hit;
  EXPECT_FALSE(world.SamplePosition({20, 0, 18}, 2.0f, hit));
  ASSERT_TRUE(world.SamplePosition({20, 0, 18}, 4.0f, hit));
  EXPECT_NEAR(hit.z, 14.5f, 0.3f);
  EXPECT_FALSE(world.IsWalkable({20, 0, 18}));
  EXPECT_TRUE(world.IsWalkable({0, 0, 18}));
  EXPECT_FALSE(world.IsWalkable({5.8f, 0, 18})) << "the bridge's edges are eroded by the agent radius";
}

TEST(Navigation, ADestinationAcrossAnUnbridgedRiverEndsAtTheNearestPointOfOurBank) {
  // No bridge: the banks are apart, and a way to the far one ends at the nearest point of ours,
  // near the river or a long way off it (past the first rings of the search), with a pond on our
  // bank to make the shore uneven. A target straight over a line between two cells ties them: the
  // one with the smaller x wins, as the search has always done.
  NavWorld world;
  world.AddArea(NavShape::Rect(-30, -20, 30, 60), true);
  world.AddArea(NavShape::Rect(-30, 15, 30, 25), false);
  world.AddArea(NavShape::Circle({8, 0, 12}, 2.5f), false);
  world.Build();
  const Vector2 origin = world.gridOrigin();
  const float cell = world.settings().cellSize;
  auto nearestOfOurBank = [&](Vector3 t) {
    float best = INFINITY;
    for (int z = 0; z < world.gridHeight(); ++z)
      for (int x = 0; x < world.gridWidth(); ++x) {
        const float x0 = origin.x + static_cast<float>(x) * cell, z0 = origin.y + static_cast<float>(z) * cell;
        if (z0 > 15 || !world.IsWalkable({x0 + 0.5f * cell, 0, z0 + 0.5f * cell})) continue;
        const float dx = std::max({x0 - t.x, t.x - (x0 + cell), 0.0f});
        const float dz = std::max({z0 - t.z, t.z - (z0 + cell), 0.0f});
        best = std::min(best, std::sqrt(dx * dx + dz * dz));
      }
    return best;
  };
  const float onALine = origin.x + 40 * cell;  // between two cells' columns
  const Vector3 targets[] = {{3, 0, 17},  {3, 0, 27},    {8, 0, 26},       {8.3f, 0, 40},      {-25, 0, 55},
                             {20, 0, 58}, {0, 0, 80.0f}, {onALine, 0, 30}, {onALine, 0, 16.5f}};
  std::vector<Vector3> corners;
  for (const Vector3& t : targets) {
    SCOPED_TRACE(testing::Message() << "to " << t.x << ", " << t.z);
    ASSERT_TRUE(world.FindPath({0, 0, 0}, t, corners));
    const Vector3 end = corners.back();
    EXPECT_LT(end.z, 15.0f);
    EXPECT_NEAR(FlatDistance(end, t), nearestOfOurBank(t), 0.01f);
    if (t.x == onALine) {
      EXPECT_NEAR(end.x, onALine - 0.01f * cell, 1e-4f);
    }
  }
}

TEST(Navigation, DisablingAnObstacleOpensTheShorterWay) {
  // A wall across the field with a gap in the middle that a gate closes; the way round is far.
  NavWorld world;
  Field(world);
  world.AddArea(NavShape::Rect(-20, -1, -2, 1), false);
  world.AddArea(NavShape::Rect(2, -1, 16, 1), false);
  world.Build();
  NavShape gateShape = NavShape::Box({0, 0, 0}, {4, 1, 2});
  NavObstacle* gate = world.CreateObstacle(gateShape);

  NavAgent* agent = world.CreateAgent({0, 0, -10});
  agent->SetDestination({0, 0, 10});
  world.Update(kDt);
  std::vector<Vector3> closed(agent->corners().begin(), agent->corners().end());
  float around = agent->remainingDistance();
  EXPECT_GT(around, 40.0f);
  EXPECT_GT(Clearance(closed, gateShape), 0.3f);

  Simulate(world, 1.0f);
  gate->SetEnabled(false);
  world.Update(kDt);  // walking agents plan again once the surface changes
  EXPECT_LT(agent->remainingDistance(), 21.0f);
  Simulate(world, 10.0f);
  EXPECT_TRUE(agent->arrived());

  // Closing it again carves the same cells back.
  gate->SetEnabled(true);
  std::vector<Vector3> again;
  ASSERT_TRUE(world.FindPath({0, 0, -10}, {0, 0, 10}, again));
  EXPECT_NEAR(PathLength(again), around, 0.5f);
  EXPECT_FALSE(world.IsWalkable({0, 0, 0}));
}

TEST(Navigation, CrowdsStayApart) {
  enum class Kind { OneGoal, HeadOn, OneSpot };
  struct Case {
    const char* name;
    Kind kind;
  };
  for (const Case& c : {Case{"all to one goal", Kind::OneGoal}, Case{"pairs swapping places head on", Kind::HeadOn},
                        Case{"all made on one spot", Kind::OneSpot}}) {
    SCOPED_TRACE(c.name);
    NavWorld world;
    Field(world);
    world.Build();
    std::vector<NavAgent*> agents;
    std::vector<Vector3> goals;
    for (int i = 0; i < 12; ++i) {
      float angle = static_cast<float>(i) * Mathf::PI * 2.0f / 12.0f;
      Vector3 start{10.0f * std::cos(angle), 0.0f, 10.0f * std::sin(angle)};
      if (c.kind == Kind::OneSpot) start = {3, 0, 3};
      NavAgent* a = world.CreateAgent(start);
      a->radius = 0.4f;
      goals.push_back(c.kind == Kind::OneGoal ? Vector3{1, 0, 1} : c.kind == Kind::HeadOn ? -start : start);
      if (c.kind != Kind::OneSpot) a->SetDestination(goals.back());
      agents.push_back(a);
    }
    Simulate(world, 20.0f);
    std::vector<Vector3> settled;
    for (NavAgent* a : agents) settled.push_back(a->position());
    Simulate(world, 1.0f);
    for (size_t i = 0; i < agents.size(); ++i) {
      const Vector3& p = agents[i]->position();
      if (c.kind != Kind::OneSpot) {
        EXPECT_TRUE(agents[i]->arrived()) << "agent " << i;
      }
      EXPECT_LT(FlatDistance(p, settled[i]), 0.05f) << "agent " << i << " still jostles";
      EXPECT_LT(FlatDistance(p, goals[i]), c.kind == Kind::HeadOn ? 0.1f : 3.0f) << "agent " << i;
      for (size_t j = i + 1; j < agents.size(); ++j)
        EXPECT_GT(FlatDistance(p, agents[j]->position()), 0.8f * 0.9f) << "agents " << i << " and " << j;
    }
  }
}

// The best 8-neighbour cell path by plain Dijkstra over the surface's 0.5 m cells (no cutting past a
// blocked corner), as a yardstick for the planner's shortcuts.
float BestCellPath(const NavWorld& world, Vector3 from, Vector3 to) {
  const int n = 80;  // the 40 m field
  auto centre = [](int i) { return -20.0f + 0.25f + 0.5f * static_cast<float>(i); };
  auto open = [&](int x, int z) {
    return x >= 0 && z >= 0 && x < n && z < n && world.IsWalkable({centre(x), 0, centre(z)});
  };
  auto cellOf = [](float v) { return static_cast<int>(std::floor((v + 20.0f) * 2.0f)); };
  std::vector<float> dist(n * n, INFINITY);
  int start = cellOf(from.z) * n + cellOf(from.x), goal = cellOf(to.z) * n + cellOf(to.x);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open_set;
  dist[start] = 0.0f;
  open_set.push({0.0f, start});
  while (!open_set.empty()) {
    auto [d0, best] = open_set.top();
    open_set.pop();
    if (d0 > dist[best]) continue;
    if (best == goal) break;
    int x = best % n, z = best / n;
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        if ((dx == 0 && dz == 0) || !open(x + dx, z + dz)) continue;
        if (dx != 0 && dz != 0 && (!open(x + dx, z) || !open(x, z + dz))) continue;
        float d = d0 + ((dx != 0 && dz != 0) ? 1.41421356f : 1.0f) * 0.5f;
        int k = (z + dz) * n + x + dx;
        if (d < dist[k]) {
          dist[k] = d;
          open_set.push({d, k});
        }
      }
  }
  return dist[goal];
}

TEST(Navigation, PathsThroughScatteredObstaclesAreOpenAndNoLongerThanTheBestCellPath) {
  uint32_t seed = 7;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int field = 0; field < 12; ++field) {
    SCOPED_TRACE(field);
    NavWorld world;
    Field(world);
    for (int i = 0; i < 30; ++i) {
      Vector3 c{next(-16, 16), 0, next(-14, 14)};
      if (i % 2 == 0) {
        world.AddArea(NavShape::Box(c, {next(0.5f, 6), 0, next(0.5f, 6)}, next(0, 90)), false);
      } else {
        world.CreateObstacle(NavShape::Circle(c, next(0.3f, 2)));
      }
    }
    world.Build();
    Vector3 from, to;
    ASSERT_TRUE(world.SamplePosition({next(-19, 19), 0, -19}, 10.0f, from));
    ASSERT_TRUE(world.SamplePosition({next(-19, 19), 0, 19}, 10.0f, to));
    std::vector<Vector3> corners;
    ASSERT_TRUE(world.FindPath(from, to, corners));
    EXPECT_LT(FlatDistance(corners.back(), to), 1e-3f);
    for (size_t i = 1; i < corners.size(); ++i) EXPECT_TRUE(world.LineOfSight(corners[i - 1], corners[i])) << i;
    float best = BestCellPath(world, from, to);
    ASSERT_LT(best, INFINITY);
    EXPECT_LE(PathLength(corners), best + 0.75f);
  }
}

TEST(Navigation, PathsRoundARoundObstacleHugIt) {
  // Round a disc the shortest way runs along tangents and the rim (the disc grown by the agent's
  // radius, and by the cells' steps); corners left standing off the rim make it longer.
  NavWorld world;
  Field(world);
  world.AddArea(NavShape::Circle({0, 0, 0}, 3), false);
  world.Build();
  struct Case {
    const char* what;
    Vector3 from, to;
  } cases[] = {{"along x", {-5, 0, 0}, {5, 0, 0}},
               {"along z", {0, 0, -5}, {0, 0, 5}},
               {"diagonal", {-4, 0, -4}, {4, 0, 4}},
               {"farther", {-9, 0, 1}, {9, 0, -1}}};
  // The rim: how far out the surface opens, the most over every direction.
  float rim = 0;
  for (int k = 0; k < 64; ++k) {
    const float a = 2 * Mathf::PI * static_cast<float>(k) / 64;
    float r = 3;
    while (!world.IsWalkable({r * std::cos(a), 0, r * std::sin(a)})) r += 0.01f;
    rim = std::max(rim, r);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vector3> corners;
    ASSERT_TRUE(world.FindPath(c.from, c.to, corners));
    for (size_t i = 1; i < corners.size(); ++i) EXPECT_TRUE(world.LineOfSight(corners[i - 1], corners[i])) << i;
    const float d = FlatDistance(c.from, {0, 0, 0});
    const float tangent = std::sqrt(d * d - rim * rim);
    const float arc = rim * (Mathf::PI - 2 * std::acos(rim / d));
    EXPECT_LE(PathLength(corners), (2 * tangent + arc) * 1.02f);
  }
}

TEST(Navigation, DisabledAndWarpedAgents) {
  NavWorld world;
  RiverField(world);
  NavAgent* agent = world.CreateAgent({0, 0, 0});
  agent->SetEnabled(false);
  EXPECT_FALSE(agent->SetDestination({0, 0, 10})) << "orders to a disabled agent are dropped";
  EXPECT_EQ(world.agentCount(), 0);

  // Moved while off (a drop from the air), it comes back on the surface where it lands.
  agent->Warp({20, 5, 17});
  agent->SetEnabled(true);
  EXPECT_TRUE(agent->isOnNavMesh());
  EXPECT_NEAR(agent->position().z, 14.5f, 0.3f);
  EXPECT_EQ(agent->position().y, 0.0f);
  EXPECT_TRUE(agent->SetDestination({20, 0, 10}));

  // Far from any ground it stays off the surface and takes no orders.
  EXPECT_FALSE(agent->Warp({10000, 10000, 10000}));
  EXPECT_FALSE(agent->isOnNavMesh());
  EXPECT_FALSE(agent->SetDestination({0, 0, 0}));
  world.Update(kDt);
  EXPECT_EQ(agent->position().x, 10000.0f);
}

}  // namespace
}  // namespace bf
