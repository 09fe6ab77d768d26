/*
 * Runs navigation components inside a small stepped world and judges them by where their objects
 * end up. Objects are configured while detached and then spawned, and one step must pass before
 * the agent is given a destination, because that is when the surface is built.
 */
#include "platform/scene/navigation_components.h"

#include <gtest/gtest.h>

using namespace bf;

TEST(NavigationComponents, AnAgentWalksItsObjectAroundAnObstacleToItsStoppingDistance) {
  World world;
  World::SetCurrent(&world);
  GameObject* ground = world.CreateDetached("Ground");
  auto* surface = ground->AddComponent<NavMeshSurface>();
  surface->areas.push_back({{0, 0, 0}, {40, 0, 40}, 0, false, true});
  GameObject* wall = world.CreateDetached("Wall");
  wall->transform()->SetPosition({0, 0, 0});
  auto* obstacle = wall->AddComponent<NavMeshObstacle>();
  obstacle->size = {12, 2, 1};
  world.Spawn(wall);
  world.Spawn(ground);

  GameObject* soldier = world.CreateDetached("Soldier");
  soldier->transform()->SetPosition({0, 0, -6});
  auto* agent = soldier->AddComponent<NavMeshAgent>();
  agent->speed = 5;
  agent->stoppingDistance = 0.5f;
  world.Spawn(soldier);
  world.Step(1 / 60.0f);  // the surface is built at start
  ASSERT_TRUE(agent->SetDestination({0, 0, 6}));
  // Smallest sideways distance seen while crossing the wall's line. The wall is 12 wide and
  // centred on x 0, so a path round it must stay beyond 6.
  float minAbsX = 100;
  // Ten seconds of steps, ample at speed 5 for a detour of under 20 units.
  for (int i = 0; i < 600; ++i) {
    world.Step(1 / 60.0f);
    Vector3 p = soldier->transform()->position();
    if (std::fabs(p.z) < 0.5f) minAbsX = std::min(minAbsX, std::fabs(p.x));
  }
  EXPECT_GT(minAbsX, 6.0f) << "it went around the wall, not through it";
  EXPECT_LE(agent->remainingDistance(), 0.5f + 1e-4f);
  EXPECT_LT(Vector3::Distance(soldier->transform()->position(), {0, 0, 6}), 0.6f);

  // Disabled, it takes no orders.
  agent->SetEnabled(false);
  EXPECT_FALSE(agent->SetDestination({0, 0, -6}));
}

TEST(NavigationComponents, ABezierCurveFollowsItsObjectAndHoldsFractionsInRange) {
  World world;
  World::SetCurrent(&world);
  GameObject* line = world.CreateDetached("DefendLine");
  line->transform()->SetPosition({0, 0, -5});
  auto* curve = line->AddComponent<BezierCurve>();
  curve->points = {{-10, 0, 0}, {10, 0, 0}};
  world.Spawn(line);
  EXPECT_EQ(curve->GetPointAtFraction(0.5f), Vector3(0, 0, -5));
  EXPECT_EQ(curve->GetPointAtFraction(2.0f), Vector3(10, 0, -5));
  // Points are relative to the object and its position is read at each call, so moving it after
  // spawning shifts z from -5 to 5. Fractions are clamped: 2 gives the last point and -1 the
  // first.
  line->transform()->SetPosition({0, 0, 5});
  EXPECT_EQ(curve->GetPointAtFraction(-1.0f), Vector3(-10, 0, 5));
}
