// Navigation: a walkable surface on a grid, obstacles that carve it, and agents that walk it.
//
// The surface is a flat grid of square cells (0.5 m by default) at one height. It is painted from
// areas in the order they were added (a walkable ground, a river painted non-walkable, a bridge
// painted walkable again over it), then eroded by the agent radius so that an agent's centre on a
// walkable cell keeps its body clear of everything blocked. Obstacles (oriented boxes, circles,
// polygons) carve the eroded surface while enabled; switching one re-carves only its footprint.
//
// Agents plan with A* on the cells (8 neighbours, no cutting of blocked corners; jump-point
// search over bit rows keeps long open stretches cheap) and pull the cell path taut by line of
// sight, so a path is straight lines between corners hugging what they turn round. Every Update
// agents steer towards the next corner, brake so they stop at their stopping distance, step aside
// for agents ahead (not for the one they close in on), wait behind walking bodies they touch, push
// standing ones out of the way and are pushed apart where bodies overlap. Agents bound for one goal
// arrive together: touching one that already stands there, nearer to it, counts as arriving. A
// destination off the surface, or one that cannot be reached, is replaced by the nearest walkable
// point the agent can reach.
//
// remainingDistance: the length left along the path corners; 0 with no path. Once arrived it is
// at most the stopping distance (0 after an arrival in a crowd), also while other agents jostle the
// agent a little. While a path request waits for the next Update it is the straight distance to
// the destination, so "remaining > stopping distance" means "not there yet" at every moment.
//
// Agents all share the surface's erosion radius (NavSettings::agentRadius); an agent's own radius
// only sets how far it keeps from other agents.
//
// After warm-up (buffers grown to the number of agents and the longest path seen) Update and path
// requests do not allocate.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/math.h"

namespace bf {

class NavWorld;
class NavSurface;

// A flat shape on the ground plane; y is ignored.
struct NavShape {
  enum class Kind : uint8_t { Box, Circle, Polygon };

  Kind kind = Kind::Box;
  Vector3 center;
  Vector2 halfSize{0.5f, 0.5f};  // box: half extents along its own x and z
  float yaw = 0.0f;              // box: degrees about y, as an Euler y angle
  float radius = 0.5f;           // circle
  std::vector<Vector2> points;   // polygon: (x, z) corners in world space, either winding

  // size is the box's full size; its y is ignored.
  static NavShape Box(const Vector3& center, const Vector3& size, float yawDegrees = 0.0f);
  // An axis-aligned rectangle by its corners.
  static NavShape Rect(float minX, float minZ, float maxX, float maxZ);
  static NavShape Circle(const Vector3& center, float radius);
  static NavShape Polygon(std::vector<Vector2> xz);
  // A box placed by a world rotation: only the rotation's heading counts.
  static NavShape OrientedBox(const Vector3& center, const Vector3& size, const Quaternion& rotation);

  // Distance from (x, z) to the shape, 0 inside.
  float Distance(float x, float z) const;
  // Bounds on the ground plane.
  void Bounds(float& minX, float& minZ, float& maxX, float& maxZ) const;
};

struct NavSettings {
  float cellSize = 0.5f;
  float agentRadius = 0.5f;  // erosion of the surface
  float height = 0.0f;       // the surface's y; agents stand at it
  // Agents enabled or warped this far from the surface are put on its nearest point; farther
  // away they stay off the surface and do not move.
  float snapDistance = 4.0f;
  // Path requests planned per Update; the rest wait (pathPending) for the next one. 0: no limit.
  int maxPathsPerUpdate = 0;
  int reserveAgents = 256;  // storage kept ready so the first frames do not grow it
};

class NavAgent {
 public:
  // Tunables, read every Update.
  float speed = 3.5f;           // metres per second
  float acceleration = 8.0f;    // metres per second squared, speeding up and braking
  float angularSpeed = 120.0f;  // degrees per second the facing turns toward the velocity
  float stoppingDistance = 0.0f;
  float radius = 0.5f;
  bool autoBraking = true;  // slow down on the last stretch so the agent stops instead of passing
  bool isStopped = false;   // brake and stand still, keeping the path
  bool updateRotation = true;
  // A body this agent goes for, as a swordsman for its opponent: it never steps aside for it, so
  // the two meet instead of passing. Cleared when that agent is destroyed.
  const NavAgent* closingOn = nullptr;

  bool enabled() const { return enabled_; }
  // Off: the agent leaves the surface, its path and velocity are cleared. On: it is put back on
  // the surface at its position (see NavSettings::snapDistance).
  void SetEnabled(bool on);
  // On the surface: enabled and within snapping distance of walkable ground.
  bool isOnNavMesh() const { return enabled_ && onSurface_; }

  const Vector3& position() const { return position_; }
  const Vector3& velocity() const { return velocity_; }
  float yaw() const { return yaw_; }  // facing, Euler y degrees
  Quaternion rotation() const { return Quaternion::Euler(0.0f, yaw_, 0.0f); }
  void SetYaw(float degrees) { yaw_ = degrees; }

  // Asks for a path to target, planned at the next Update. False (and nothing changes) while the
  // agent is disabled or off the surface.
  bool SetDestination(const Vector3& target);
  const Vector3& destination() const { return destination_; }
  void ResetPath();
  // Moves the agent to the nearest surface point to p (or to p itself, off the surface, when none
  // is within snapping distance); clears path and velocity. Works while disabled too.
  bool Warp(const Vector3& p);

  bool hasPath() const { return hasPath_; }
  bool pathPending() const { return pending_; }
  // Length left along the path corners; see the file comment for pending and no-path values.
  float remainingDistance() const;
  // Where the path ends: the destination, or the nearest reachable point to it; where the agent
  // stopped when it arrived in a crowd short of it.
  Vector3 pathEnd() const;
  // The corner being walked to.
  Vector3 steeringTarget() const;
  // The corners not yet passed, the corner being walked to first.
  std::span<const Vector3> corners() const;
  // True once the agent stopped at the end of its path (within its stopping distance).
  bool arrived() const { return arrived_; }

 private:
  friend class NavWorld;
  explicit NavAgent(NavWorld* world) : world_(world) {}

  NavWorld* world_;
  Vector3 position_;
  Vector3 velocity_;
  Vector3 destination_;
  Vector3 goal_;  // end of the planned path, before an arrival in a crowd cut it short
  float yaw_ = 0.0f;
  bool enabled_ = true;
  bool onSurface_ = false;
  bool hasPath_ = false;
  bool pending_ = false;
  bool arrived_ = false;
  bool live_ = true;
  int activeIndex_ = -1;
  int cornerIndex_ = 0;
  float recheckTimer_ = 0.0f;
  std::vector<Vector3> corners_;
};

class NavObstacle {
 public:
  bool enabled() const { return enabled_; }
  // Carves or uncarves its footprint at once; agents walking re-plan at the next Update.
  void SetEnabled(bool on);
  const NavShape& shape() const { return shape_; }
  void SetShape(const NavShape& shape);

 private:
  friend class NavWorld;
  NavObstacle(NavWorld* world, const NavShape& shape, bool enabled) : world_(world), shape_(shape), enabled_(enabled) {}

  NavWorld* world_;
  NavShape shape_;
  bool enabled_;
  bool carved_ = false;
  bool live_ = true;
};

class NavWorld {
 public:
  explicit NavWorld(const NavSettings& settings = {});
  ~NavWorld();
  NavWorld(const NavWorld&) = delete;
  NavWorld& operator=(const NavWorld&) = delete;

  const NavSettings& settings() const { return settings_; }

  // The surface. Areas are painted in the order added; Build reads them, erodes, carves the
  // enabled obstacles, puts agents back on the surface and re-plans the ones walking.
  void ClearAreas();
  void AddArea(const NavShape& shape, bool walkable);
  void Build();
  void Rebuild() { Build(); }
  bool built() const;

  // Obstacles and agents live until destroyed or until the world goes; their addresses are stable.
  NavObstacle* CreateObstacle(const NavShape& shape, bool enabled = true);
  void DestroyObstacle(NavObstacle* obstacle);
  NavAgent* CreateAgent(const Vector3& position);
  void DestroyAgent(NavAgent* agent);
  int agentCount() const { return static_cast<int>(active_.size()); }  // enabled agents

  // Plans waiting path requests, then steps every enabled agent by dt seconds.
  void Update(float dt);

  // The nearest walkable point to p within maxDistance on the ground plane.
  bool SamplePosition(const Vector3& p, float maxDistance, Vector3& hit) const;
  bool IsWalkable(const Vector3& p) const;
  // True when a body on the surface can walk straight from a to b.
  bool LineOfSight(const Vector3& a, const Vector3& b) const;
  // Shortest path corners from `from` to `to` (or to the nearest point reachable from `from`),
  // first corner `from` itself. False when `from` is off the surface.
  bool FindPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners);

  // Build statistics, for tests and tools.
  int gridWidth() const;
  int gridHeight() const;
  // The (x, z) corner of cell (0, 0): cell (i, j) spans origin + [i, i + 1) by [j, j + 1) cells.
  Vector2 gridOrigin() const;
  int walkableCells() const;

 private:
  friend class NavAgent;
  friend class NavObstacle;

  void Activate(NavAgent* a);
  void Deactivate(NavAgent* a);
  void Request(NavAgent* a);
  void PlanAgent(NavAgent* a);
  void Carve(NavObstacle* o, bool on);
  void SurfaceChanged();
  bool Snap(NavAgent* a);
  void Steer(NavAgent* a, float dt);
  void Separate();
  void GatherNeighbours();
  template <class Fn>
  void ForNeighbours(const NavAgent* a, Fn&& fn) {
    size_t i = static_cast<size_t>(a->activeIndex_);
    for (int k = neighbourStart_[i]; k < neighbourStart_[i + 1]; ++k)
      fn(active_[static_cast<size_t>(neighbours_[static_cast<size_t>(k)])]);
  }
  void MoveOnSurface(NavAgent* a, Vector2 delta);
  float Remaining(const NavAgent* a) const;
  float PathLeft(const NavAgent* a) const;  // along the corners, arrived or not

  NavSettings settings_;
  struct Area {
    NavShape shape;
    bool walkable;
  };
  std::vector<Area> areas_;
  std::unique_ptr<NavSurface> surface_;
  std::vector<std::unique_ptr<NavAgent>> agents_;
  std::vector<NavAgent*> freeAgents_;
  std::vector<NavAgent*> active_;
  std::vector<std::unique_ptr<NavObstacle>> obstacles_;
  std::vector<NavAgent*> requests_;
  std::vector<NavAgent*> requestsNext_;
  std::vector<Vector2> pathScratch_;

  // Enabled agents binned on a coarse grid over the surface, rebuilt each Update.
  std::vector<int> binStart_;
  std::vector<int> agentBin_;
  std::vector<int> binAgent_;
  std::vector<Vector2> binPos_;
  std::vector<float> binRadius_;
  // Per enabled agent, the others within touching or look-ahead reach, gathered once per Update.
  std::vector<int> neighbourStart_;
  std::vector<int> neighbours_;
  std::vector<Vector2> separated_;  // positions being pushed apart
};

}  // namespace bf
