/*
 * Binds scene components to the NavWorld held by their World's NavSystem. A surface fills it with
 * areas and builds it, while agents and obstacles create their counterparts in it when first
 * enabled and keep them, switched off, while disabled. In each update the system advances the
 * simulation and then copies poses out to the agents' transforms; settings go the other way
 * through Push. Bezier curves stand apart and bring a cached path up to date when it is read.
 */
#include "platform/scene/navigation_components.h"

#include <algorithm>

namespace bf {

BF_REGISTER_COMPONENT(NavMeshSurface) {
  r.Field("areas", &NavMeshSurface::areas);
  r.Field("buildOnStart", &NavMeshSurface::buildOnStart);
  r.Callable("BuildNavMesh", [](NavMeshSurface& s) {
    s.BuildNavMesh();
    return "built";
  });
}
BF_REGISTER_COMPONENT(NavMeshAgent) {
  r.Field("speed", &NavMeshAgent::speed);
  r.Field("acceleration", &NavMeshAgent::acceleration);
  r.Field("angularSpeed", &NavMeshAgent::angularSpeed);
  r.Field("stoppingDistance", &NavMeshAgent::stoppingDistance);
  r.Field("radius", &NavMeshAgent::radius);
  r.Field("autoBraking", &NavMeshAgent::autoBraking);
  r.Field("updateRotation", &NavMeshAgent::updateRotation);
  // "SetDestination X Y Z": 1 when a path was found.
  r.Callable("SetDestination", [](NavMeshAgent& a, float x, float y, float z) { return a.SetDestination({x, y, z}); });
  r.Callable("RemainingDistance", &NavMeshAgent::remainingDistance);
}
BF_REGISTER_COMPONENT(NavMeshObstacle) {
  r.Field("center", &NavMeshObstacle::center);
  r.Field("size", &NavMeshObstacle::size);
  r.Field("cylinder", &NavMeshObstacle::cylinder);
}
BF_REGISTER_COMPONENT(BezierCurve) {
  r.Field("points", &BezierCurve::points);
  r.Field("spacing", &BezierCurve::spacing);
}

// ---------------------------------------------------------------- system

NavSystem::NavSystem(World& world) {
  agents_.reserve(256);
  // Agents walk after every-frame updates have given their orders, before after-frame passes.
  world.AddSystem(FramePhase::AfterUpdate, [this](World& w) { Update(w); });
}

// An agent already listed is not added again, so Update writes its transform once per frame.
void NavSystem::Add(NavMeshAgent* a) {
  if (std::find(agents_.begin(), agents_.end(), a) == agents_.end()) agents_.push_back(a);
}

// An agent that is not listed is ignored, which lets OnDisable, OnDestroy and the destructor each
// call this without checking.
void NavSystem::Remove(NavMeshAgent* a) {
  auto it = std::find(agents_.begin(), agents_.end(), a);
  if (it != agents_.end()) agents_.erase(it);
}

void NavSystem::Update(World& world) {
  if (!nav_.built()) return;
  // The simulation steps first, so the transforms below receive this frame's poses and not the
  // last one's.
  nav_.Update(world.time().deltaTime);
  // The loop iterates agents_ directly, so nothing called from it may add or remove an agent.
  for (NavMeshAgent* a : agents_) {
    NavAgent* agent = a->agent_;
    // Agents that are off the mesh are passed over, and their objects keep the pose they have.
    if (!agent || !agent->enabled() || !agent->isOnNavMesh()) continue;
    Transform* t = a->transform();
    t->SetPosition(agent->position());
    if (a->updateRotation) t->SetRotation(agent->rotation());
  }
}

// ---------------------------------------------------------------- surface

void NavMeshSurface::Start() {
  if (buildOnStart) BuildNavMesh();
}

void NavMeshSurface::BuildNavMesh() {
  NavWorld& nav = NavSystem::Of(*world()).nav();
  // Starting from an empty set lets a repeated build replace the old areas instead of painting
  // over them.
  nav.ClearAreas();
  // Only the object's position moves the areas; its rotation and scale play no part, and a box
  // turns by its own yaw.
  const Vector3 origin = transform()->position();
  for (const NavArea& a : areas) {
    Vector3 c = origin + a.center;
    // A circle takes its radius from size.x alone, so the default size of 10 gives a radius of 5;
    // size.z and yaw are ignored.
    if (a.circle)
      nav.AddArea(NavShape::Circle(c, a.size.x * 0.5f), a.walkable);
    else
      nav.AddArea(NavShape::Box(c, a.size, a.yaw), a.walkable);
  }
  nav.Build();
}

// ---------------------------------------------------------------- agents

NavMeshAgent::~NavMeshAgent() {
  // Covers an agent deleted without OnDestroy. After OnDestroy agent_ is null and nothing is
  // destroyed twice. The system must still exist at this point.
  if (system_ && agent_) {
    system_->Remove(this);
    system_->nav().DestroyAgent(agent_);
  }
}

// Does nothing before the NavAgent exists, but no setting is lost because OnEnable pushes right
// after creating it. A field written directly reaches the NavAgent only at the next Push.
void NavMeshAgent::Push() {
  if (!agent_) return;
  agent_->speed = speed;
  agent_->acceleration = acceleration;
  agent_->angularSpeed = angularSpeed;
  agent_->stoppingDistance = stoppingDistance;
  agent_->radius = radius;
  agent_->autoBraking = autoBraking;
  agent_->updateRotation = updateRotation;
}

void NavMeshAgent::OnEnable() {
  if (!system_) system_ = &NavSystem::Of(*world());
  if (!agent_) agent_ = system_->nav().CreateAgent(transform()->position());
  Push();
  agent_->SetEnabled(true);
  // An agent comes back where its object stands (a soldier dropped by parachute, a pooled copy).
  agent_->Warp(transform()->position());
  // Update copies the agent's rotation onto the object, so the agent has to take over the object's
  // heading first or the object could turn on its own.
  agent_->SetYaw(transform()->eulerAngles().y);
  system_->Add(this);
}

void NavMeshAgent::OnDisable() {
  if (agent_) {
    // The NavAgent is kept for the next OnEnable, but its path is dropped, so a destination has to
    // be given again.
    agent_->ResetPath();
    agent_->SetEnabled(false);
  }
  if (system_) system_->Remove(this);
}

void NavMeshAgent::OnDestroy() {
  if (system_ && agent_) {
    system_->Remove(this);
    system_->nav().DestroyAgent(agent_);
  }
  // Later calls now take their no-agent answers, and the destructor finds nothing left to destroy.
  agent_ = nullptr;
}

bool NavMeshAgent::SetDestination(const Vector3& target) {
  if (!agent_ || !isActiveAndEnabled()) return false;
  // Fields may have been written directly since the last push, so they are handed over before the
  // path is requested.
  Push();
  return agent_->SetDestination(target);
}
Vector3 NavMeshAgent::destination() const { return agent_ ? agent_->destination() : Vector3::zero(); }
void NavMeshAgent::ResetPath() {
  if (agent_) agent_->ResetPath();
}
// False does not mean the object stayed put: with no agent, or when the agent refuses, the object
// still moves to p. On success it takes the agent's own position, which may differ from p.
bool NavMeshAgent::Warp(const Vector3& p) {
  if (!agent_) {
    transform()->SetPosition(p);
    return false;
  }
  bool ok = agent_->Warp(p);
  transform()->SetPosition(ok ? agent_->position() : p);
  return ok;
}
// Zero is also the answer without an agent, so on its own it does not prove arrival.
float NavMeshAgent::remainingDistance() const { return agent_ ? agent_->remainingDistance() : 0.0f; }
Vector3 NavMeshAgent::velocity() const { return agent_ && agent_->enabled() ? agent_->velocity() : Vector3::zero(); }
bool NavMeshAgent::hasPath() const { return agent_ && agent_->hasPath(); }
bool NavMeshAgent::pathPending() const { return agent_ && agent_->pathPending(); }
bool NavMeshAgent::isOnNavMesh() const { return agent_ && agent_->isOnNavMesh(); }
bool NavMeshAgent::isStopped() const { return agent_ && agent_->isStopped; }
// The flag lives only in the NavAgent, so unlike speed it is not remembered when set before the
// first OnEnable.
void NavMeshAgent::SetStopped(bool stopped) {
  if (agent_) agent_->isStopped = stopped;
}
void NavMeshAgent::SetSpeed(float s) {
  speed = s;
  Push();
}
void NavMeshAgent::SetStoppingDistance(float d) {
  stoppingDistance = d;
  Push();
}
void NavMeshAgent::SetUpdateRotation(bool on) {
  updateRotation = on;
  Push();
}
void NavMeshAgent::SetClosingOn(const NavMeshAgent* other) {
  // The other's NavAgent is looked up now; if it has not been created yet, the result is the same
  // as passing null.
  if (agent_) agent_->closingOn = other ? other->agent_ : nullptr;
}

// ---------------------------------------------------------------- obstacles

NavMeshObstacle::~NavMeshObstacle() {
  if (system_ && obstacle_) system_->nav().DestroyObstacle(obstacle_);
}

NavShape NavMeshObstacle::Shape() const {
  const Transform* t = transform();
  // Size follows the object's world scale: a cylinder with size.x = 2 under a scale of 3 gets a
  // radius of 3, and its z scale is not used.
  Vector3 s = Vector3::Scale(size, t->lossyScale());
  Vector3 c = t->TransformPoint(center);
  if (cylinder) return NavShape::Circle(c, s.x * 0.5f);
  return NavShape::OrientedBox(c, s, t->rotation());
}

void NavMeshObstacle::OnEnable() {
  if (!system_) system_ = &NavSystem::Of(*world());
  if (!obstacle_)
    obstacle_ = system_->nav().CreateObstacle(Shape(), true);
  else {
    // The object may have moved while disabled, so the shape is renewed before the obstacle is
    // switched back on.
    obstacle_->SetShape(Shape());
    obstacle_->SetEnabled(true);
  }
}

void NavMeshObstacle::OnDisable() {
  if (obstacle_) obstacle_->SetEnabled(false);
}

void NavMeshObstacle::OnDestroy() {
  if (system_ && obstacle_) system_->nav().DestroyObstacle(obstacle_);
  obstacle_ = nullptr;
}

void NavMeshObstacle::Refresh() {
  if (obstacle_) obstacle_->SetShape(Shape());
}

// ---------------------------------------------------------------- paths

const BezierPath& BezierCurve::path() {
  const Transform* t = transform();
  Vector3 p = t->position();
  Quaternion q = t->rotation();
  Vector3 s = t->lossyScale();
  if (builtPoints_ != points || builtSpacing_ != spacing) {
    // A spacing of 0 or less builds with 1, yet builtSpacing_ keeps the raw value, so an unchanged
    // 0 does not cause a rebuild on each read.
    path_.SetSpacing(spacing > 0 ? spacing : 1.0f);
    path_.SetPoints(points);
    builtPoints_ = points;
    builtSpacing_ = spacing;
    builtPosition_ = p + Vector3(1, 0, 0);  // force the pose below
  }
  // A change of pose alone only places the existing path anew; the points are not set again.
  if (!(builtPosition_ == p) || !(builtRotation_ == q) || !(builtScale_ == s)) {
    path_.SetTransform(p, q, s);
    builtPosition_ = p;
    builtRotation_ = q;
    builtScale_ = s;
  }
  return path_;
}

}  // namespace bf
