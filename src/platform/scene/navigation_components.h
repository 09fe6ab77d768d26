// Navigation bound to game objects: the level's walkable surface, agents that walk their object
// and obstacles that cut the surface while enabled; and bezier paths placed by their object.
#pragma once

#include <vector>

#include "platform/animation/bezier_path.h"
#include "platform/navigation/navigation.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"

namespace bf {

class NavMeshAgent;

class NavSystem : public World::Service {
 public:
  explicit NavSystem(World& world);
  static NavSystem& Of(World& world) { return world.GetService<NavSystem>(); }
  NavWorld& nav() { return nav_; }

  void Add(NavMeshAgent* a);
  void Remove(NavMeshAgent* a);

 private:
  void Update(World& world);
  NavWorld nav_;
  std::vector<NavMeshAgent*> agents_;
};

// One painted area of the surface (x/z rectangle or circle), walkable or not.
struct NavArea {
  Vector3 center;
  Vector3 size{10, 0, 10};  // x and z extents of a box; radius = size.x / 2 when circle
  float yaw = 0;
  bool circle = false;
  bool walkable = true;
};

template <>
struct StructFields<NavArea> {
  static void Describe(StructTable<NavArea>& t) {
    t.Field("center", &NavArea::center);
    t.Field("size", &NavArea::size);
    t.Field("yaw", &NavArea::yaw);
    t.Field("circle", &NavArea::circle);
    t.Field("walkable", &NavArea::walkable);
  }
};

// The level's walkable surface: areas painted in order (ground, then the river as blocked, then
// the bridge as walkable), cut by every enabled NavMeshObstacle. Built at start and on request.
class NavMeshSurface : public Component {
 public:
  std::vector<NavArea> areas;
  bool buildOnStart = true;

  void Start() override;
  void BuildNavMesh();
};

class NavMeshAgent : public Component {
 public:
  float speed = 3.5f;
  float acceleration = 8.0f;
  float angularSpeed = 120.0f;
  float stoppingDistance = 0.0f;
  float radius = 0.5f;
  bool autoBraking = true;
  bool updateRotation = true;

  NavMeshAgent() = default;
  NavMeshAgent(const NavMeshAgent& o)
      : Component(o),
        speed(o.speed),
        acceleration(o.acceleration),
        angularSpeed(o.angularSpeed),
        stoppingDistance(o.stoppingDistance),
        radius(o.radius),
        autoBraking(o.autoBraking),
        updateRotation(o.updateRotation) {}
  ~NavMeshAgent() override;

  bool SetDestination(const Vector3& target);
  Vector3 destination() const;
  void ResetPath();
  bool Warp(const Vector3& p);
  float remainingDistance() const;
  Vector3 velocity() const;
  bool hasPath() const;
  bool pathPending() const;
  bool isOnNavMesh() const;
  bool isStopped() const;
  void SetStopped(bool stopped);
  void SetSpeed(float s);
  void SetStoppingDistance(float d);
  void SetUpdateRotation(bool on);
  // The agent this one goes for and never steps aside for (see NavAgent::closingOn); null for none.
  void SetClosingOn(const NavMeshAgent* other);
  NavAgent* agent() { return agent_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnValidate() override { Push(); }

 private:
  friend class NavSystem;
  void Push();
  NavSystem* system_ = nullptr;
  NavAgent* agent_ = nullptr;
};

// A box or cylinder that cuts the surface while enabled.
class NavMeshObstacle : public Component {
 public:
  Vector3 center;
  Vector3 size{1, 1, 1};
  bool cylinder = false;  // radius = size.x / 2

  NavMeshObstacle() = default;
  NavMeshObstacle(const NavMeshObstacle& o) : Component(o), center(o.center), size(o.size), cylinder(o.cylinder) {}
  ~NavMeshObstacle() override;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnValidate() override { Refresh(); }
  // Re-reads the object's pose and the shape (after the object moved).
  void Refresh();

 private:
  NavShape Shape() const;
  NavSystem* system_ = nullptr;
  NavObstacle* obstacle_ = nullptr;
};

// A bezier path whose anchors are local to its object. The path follows the object's pose when
// read through path().
class BezierCurve : public Component {
 public:
  std::vector<Vector3> points;
  float spacing = 1.0f;

  const BezierPath& path();
  Vector3 GetPointAtFraction(float t) { return path().GetPointAtFraction(t); }
  const std::vector<Vector3>& vertices() { return path().vertices(); }

 private:
  BezierPath path_;
  std::vector<Vector3> builtPoints_;
  float builtSpacing_ = -1;
  Vector3 builtPosition_;
  Quaternion builtRotation_;
  Vector3 builtScale_;
};

}  // namespace bf
