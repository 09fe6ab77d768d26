#include "platform/navigation/navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/navigation/surface.h"

namespace bf {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kLookAhead = 1.5f;  // how far ahead an agent steps aside for others
constexpr float kArriveEpsilon = 1e-3f;
constexpr float kYield = 0.75f;         // share of an overlap a standing agent moves for a walking one
constexpr float kRecheckPeriod = 0.5f;  // seconds between checks that the way on is still open
// Two agents are bound for one goal when their goals lie closer than this share of their touching
// distance: sent to one point, not to neighbouring places in a row where each body has room.
constexpr float kSameGoal = 0.5f;
// How far past its stopping distance an agent that arrived may be pushed before it walks back:
// enough to let a crowd settle, little enough that a body in formation keeps to its place.
constexpr float kJostle = 0.25f;

Vector2 Flat(const Vector3& v) { return {v.x, v.z}; }
float Cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }

}  // namespace

// ---- NavAgent ----

void NavAgent::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (on) {
    world_->Activate(this);
  } else {
    ResetPath();
    velocity_ = Vector3::zero();
    world_->Deactivate(this);
  }
}

bool NavAgent::SetDestination(const Vector3& target) {
  if (!enabled_ || !onSurface_) return false;
  destination_ = target;
  world_->Request(this);
  return true;
}

void NavAgent::ResetPath() {
  hasPath_ = false;
  pending_ = false;
  arrived_ = false;
  corners_.clear();
  cornerIndex_ = 0;
}

bool NavAgent::Warp(const Vector3& p) {
  position_ = p;
  velocity_ = Vector3::zero();
  ResetPath();
  if (!enabled_) return true;
  return world_->Snap(this);
}

float NavAgent::remainingDistance() const { return world_->Remaining(this); }

Vector3 NavAgent::pathEnd() const { return hasPath_ && !corners_.empty() ? corners_.back() : position_; }

Vector3 NavAgent::steeringTarget() const {
  return hasPath_ && cornerIndex_ < static_cast<int>(corners_.size()) ? corners_[static_cast<size_t>(cornerIndex_)]
                                                                      : position_;
}

std::span<const Vector3> NavAgent::corners() const {
  if (!hasPath_ || cornerIndex_ >= static_cast<int>(corners_.size())) return {};
  return std::span<const Vector3>(corners_).subspan(static_cast<size_t>(cornerIndex_));
}

// ---- NavObstacle ----

void NavObstacle::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  world_->Carve(this, on);
}

void NavObstacle::SetShape(const NavShape& shape) {
  bool was = carved_;
  if (was) world_->Carve(this, false);
  shape_ = shape;
  if (was) world_->Carve(this, true);
}

// ---- NavWorld ----

NavWorld::NavWorld(const NavSettings& settings) : settings_(settings), surface_(std::make_unique<NavSurface>()) {
  size_t reserve = static_cast<size_t>(std::max(settings_.reserveAgents, 1));
  agents_.reserve(reserve);
  freeAgents_.reserve(reserve);
  active_.reserve(reserve);
  requests_.reserve(reserve);
  requestsNext_.reserve(reserve);
  agentBin_.reserve(reserve);
  binAgent_.reserve(reserve);
  binPos_.reserve(reserve);
  binRadius_.reserve(reserve);
  neighbourStart_.reserve(reserve + 1);
  neighbours_.reserve(reserve * 32);
  separated_.reserve(reserve);
  pathScratch_.reserve(256);
}

NavWorld::~NavWorld() = default;

bool NavWorld::built() const { return surface_->built(); }
int NavWorld::gridWidth() const { return surface_->width(); }
int NavWorld::gridHeight() const { return surface_->height(); }
Vector2 NavWorld::gridOrigin() const { return {surface_->originX(), surface_->originZ()}; }
int NavWorld::walkableCells() const { return surface_->walkableCount(); }

void NavWorld::ClearAreas() { areas_.clear(); }

void NavWorld::AddArea(const NavShape& shape, bool walkable) { areas_.push_back({shape, walkable}); }

void NavWorld::Build() {
  std::vector<NavSurface::PaintArea> paint;
  paint.reserve(areas_.size());
  for (const Area& a : areas_) paint.push_back({&a.shape, a.walkable});
  surface_->Build(paint, settings_.cellSize, settings_.agentRadius);
  for (auto& o : obstacles_) {
    o->carved_ = false;
    if (o->live_ && o->enabled_ && surface_->built()) {
      surface_->Carve(o->shape_, +1);
      o->carved_ = true;
    }
  }
  for (NavAgent* a : active_) {
    bool walking = a->hasPath_ || a->pending_;
    Snap(a);
    if (walking && a->onSurface_) Request(a);
  }
}

NavObstacle* NavWorld::CreateObstacle(const NavShape& shape, bool enabled) {
  for (auto& o : obstacles_) {
    if (!o->live_) {
      o->live_ = true;
      o->shape_ = shape;
      o->enabled_ = false;
      o->carved_ = false;
      o->SetEnabled(enabled);
      return o.get();
    }
  }
  obstacles_.push_back(std::unique_ptr<NavObstacle>(new NavObstacle(this, shape, false)));
  NavObstacle* o = obstacles_.back().get();
  o->SetEnabled(enabled);
  return o;
}

void NavWorld::DestroyObstacle(NavObstacle* obstacle) {
  if (!obstacle || !obstacle->live_) return;
  obstacle->SetEnabled(false);
  obstacle->live_ = false;
}

void NavWorld::Carve(NavObstacle* o, bool on) {
  if (!surface_->built() || on == o->carved_) return;
  surface_->Carve(o->shape_, on ? +1 : -1);
  o->carved_ = on;
  SurfaceChanged();
}

void NavWorld::SurfaceChanged() {
  // A way may have closed or a shorter one opened: everyone still walking plans again.
  for (NavAgent* a : active_) {
    if (a->hasPath_ && !a->arrived_) Request(a);
  }
}

NavAgent* NavWorld::CreateAgent(const Vector3& position) {
  NavAgent* a;
  if (!freeAgents_.empty()) {
    a = freeAgents_.back();
    freeAgents_.pop_back();
    std::vector<Vector3> keep = std::move(a->corners_);
    *a = NavAgent(this);
    a->corners_ = std::move(keep);
    a->corners_.clear();
  } else {
    agents_.push_back(std::unique_ptr<NavAgent>(new NavAgent(this)));
    a = agents_.back().get();
    a->corners_.reserve(32);
  }
  a->position_ = position;
  a->destination_ = position;
  a->enabled_ = true;
  Activate(a);
  return a;
}

void NavWorld::DestroyAgent(NavAgent* agent) {
  if (!agent || !agent->live_) return;
  agent->SetEnabled(false);
  agent->live_ = false;
  freeAgents_.push_back(agent);
  // Its slot will be reused: nobody may go on closing in on what takes it next.
  for (auto& a : agents_)
    if (a->closingOn == agent) a->closingOn = nullptr;
}

void NavWorld::Activate(NavAgent* a) {
  a->activeIndex_ = static_cast<int>(active_.size());
  active_.push_back(a);
  Snap(a);
}

void NavWorld::Deactivate(NavAgent* a) {
  int i = a->activeIndex_;
  if (i >= 0) {
    active_[static_cast<size_t>(i)] = active_.back();
    active_[static_cast<size_t>(i)]->activeIndex_ = i;
    active_.pop_back();
  }
  a->activeIndex_ = -1;
  a->onSurface_ = false;
  auto drop = [a](std::vector<NavAgent*>& list) { list.erase(std::remove(list.begin(), list.end(), a), list.end()); };
  drop(requests_);
  a->pending_ = false;
}

bool NavWorld::Snap(NavAgent* a) {
  Vector3 hit;
  a->onSurface_ = SamplePosition(a->position_, settings_.snapDistance, hit);
  if (a->onSurface_) a->position_ = hit;
  return a->onSurface_;
}

void NavWorld::Request(NavAgent* a) {
  if (a->pending_) return;
  a->pending_ = true;
  requests_.push_back(a);
}

void NavWorld::PlanAgent(NavAgent* a) {
  a->pending_ = false;
  a->arrived_ = false;
  a->corners_.clear();
  a->cornerIndex_ = 0;
  a->hasPath_ = false;
  if (!a->onSurface_) return;
  Vector2 from = Flat(a->position_);
  if (!surface_->WalkablePoint(from) && surface_->NearestAnyRegion(from, kInf, from))
    a->position_ = {from.x, settings_.height, from.y};  // carved over since it last moved
  if (!surface_->FindPath(Flat(a->position_), Flat(a->destination_), pathScratch_)) return;
  for (const Vector2& c : pathScratch_) a->corners_.push_back({c.x, settings_.height, c.y});
  a->cornerIndex_ = a->corners_.size() > 1 ? 1 : 0;
  a->goal_ = a->corners_.back();
  a->hasPath_ = true;
  a->recheckTimer_ = kRecheckPeriod;
}

float NavWorld::PathLeft(const NavAgent* a) const {
  if (!a->hasPath_ || a->corners_.empty()) return 0.0f;
  size_t i = static_cast<size_t>(a->cornerIndex_);
  float d = Vector2::Distance(Flat(a->position_), Flat(a->corners_[i]));
  for (size_t k = i + 1; k < a->corners_.size(); ++k)
    d += Vector2::Distance(Flat(a->corners_[k - 1]), Flat(a->corners_[k]));
  return d;
}

float NavWorld::Remaining(const NavAgent* a) const {
  if (a->pending_) return Vector2::Distance(Flat(a->position_), Flat(a->destination_));
  float d = PathLeft(a);
  // Once arrived it stays "there" while jostled, until pushed far enough that it walks again.
  return a->arrived_ ? Mathf::Min(d, a->stoppingDistance) : d;
}

bool NavWorld::SamplePosition(const Vector3& p, float maxDistance, Vector3& hit) const {
  Vector2 out;
  if (!surface_->NearestAnyRegion(Flat(p), maxDistance, out)) return false;
  hit = {out.x, settings_.height, out.y};
  return true;
}

bool NavWorld::IsWalkable(const Vector3& p) const { return surface_->WalkablePoint(Flat(p)); }

bool NavWorld::LineOfSight(const Vector3& a, const Vector3& b) const { return surface_->LineClear(Flat(a), Flat(b)); }

bool NavWorld::FindPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) {
  corners.clear();
  if (!surface_->FindPath(Flat(from), Flat(to), pathScratch_)) return false;
  for (const Vector2& c : pathScratch_) corners.push_back({c.x, settings_.height, c.y});
  return true;
}

void NavWorld::GatherNeighbours() {
  // Bin the agents on a coarse grid over the surface, copying their positions bin by bin so the
  // search below reads them in order; a row of bins is one run of that copy.
  const size_t n = active_.size();
  float maxRadius = 0.0f;
  for (NavAgent* a : active_) maxRadius = Mathf::Max(maxRadius, a->radius);
  const float cell = Mathf::Max((2.0f * maxRadius + kLookAhead) * 0.5f, 0.25f);
  const float inv = 1.0f / cell;
  const float ox = surface_->originX(), oz = surface_->originZ();
  const int gw = static_cast<int>(std::ceil(static_cast<float>(surface_->width()) * settings_.cellSize * inv)) + 1;
  const int gh = static_cast<int>(std::ceil(static_cast<float>(surface_->height()) * settings_.cellSize * inv)) + 1;
  auto binX = [&](float x) { return std::clamp(static_cast<int>(std::floor((x - ox) * inv)), 0, gw - 1); };
  auto binZ = [&](float z) { return std::clamp(static_cast<int>(std::floor((z - oz) * inv)), 0, gh - 1); };

  // A few agents on a large surface: every pair is cheaper than clearing the bins, and listing each
  // agent's neighbours by (bin, index) gives the very lists the bins would.
  if (n * n <= static_cast<size_t>(gw) * static_cast<size_t>(gh)) {
    agentBin_.resize(n);
    for (size_t i = 0; i < n; ++i) agentBin_[i] = binZ(active_[i]->position_.z) * gw + binX(active_[i]->position_.x);
    neighbourStart_.resize(n + 1);
    neighbours_.clear();
    for (size_t i = 0; i < n; ++i) {
      neighbourStart_[i] = static_cast<int>(neighbours_.size());
      const NavAgent* a = active_[i];
      const Vector2 p = Flat(a->position_);
      for (size_t j = 0; j < n; ++j) {
        if (j == i) continue;
        const float reach = a->radius + active_[j]->radius + kLookAhead;
        if ((Flat(active_[j]->position_) - p).SqrMagnitude() < reach * reach)
          neighbours_.push_back(static_cast<int>(j));
      }
      std::sort(neighbours_.begin() + neighbourStart_[i], neighbours_.end(), [this](int x, int y) {
        const int bx = agentBin_[static_cast<size_t>(x)], by = agentBin_[static_cast<size_t>(y)];
        return bx != by ? bx < by : x < y;
      });
    }
    neighbourStart_[n] = static_cast<int>(neighbours_.size());
    return;
  }

  // Counting sort by bin. Bin b's count goes to binStart_[b + 1]; after the running sum and the
  // fill (which steps each end back to its start), bin b is [binStart_[b + 1], binStart_[b + 2]).
  binStart_.assign(static_cast<size_t>(gw) * static_cast<size_t>(gh) + 2, 0);
  agentBin_.resize(n);
  binAgent_.resize(n);
  binPos_.resize(n);
  binRadius_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Vector3& p = active_[i]->position_;
    int b = binZ(p.z) * gw + binX(p.x);
    agentBin_[i] = b;
    ++binStart_[static_cast<size_t>(b) + 1];
  }
  for (size_t b = 1; b < binStart_.size(); ++b) binStart_[b] += binStart_[b - 1];
  for (size_t i = n; i-- > 0;) {
    int k = --binStart_[static_cast<size_t>(agentBin_[i]) + 1];
    binAgent_[static_cast<size_t>(k)] = static_cast<int>(i);
    binPos_[static_cast<size_t>(k)] = Flat(active_[i]->position_);
    binRadius_[static_cast<size_t>(k)] = active_[i]->radius;
  }

  neighbourStart_.resize(n + 1);
  neighbours_.clear();
  // Bodies that keep apart fit about 26 within look-ahead reach of one another; room for 32 each
  // means a jam never grows the list in the middle of a battle.
  if (neighbours_.capacity() < n * 32) neighbours_.reserve(n * 32);
  for (size_t i = 0; i < n; ++i) {
    neighbourStart_[i] = static_cast<int>(neighbours_.size());
    const NavAgent* a = active_[i];
    Vector2 p = Flat(a->position_);
    float range = a->radius + maxRadius + kLookAhead;
    int x0 = binX(p.x - range), x1 = binX(p.x + range);
    for (int bz = binZ(p.y - range), z1 = binZ(p.y + range); bz <= z1; ++bz) {
      int from = binStart_[static_cast<size_t>(bz * gw + x0) + 1],
          to = binStart_[static_cast<size_t>(bz * gw + x1) + 2];
      for (int k = from; k < to; ++k) {
        int j = binAgent_[static_cast<size_t>(k)];
        if (static_cast<size_t>(j) == i) continue;
        float reach = a->radius + binRadius_[static_cast<size_t>(k)] + kLookAhead;
        if ((binPos_[static_cast<size_t>(k)] - p).SqrMagnitude() < reach * reach) neighbours_.push_back(j);
      }
    }
  }
  neighbourStart_[n] = static_cast<int>(neighbours_.size());
}

void NavWorld::MoveOnSurface(NavAgent* a, Vector2 delta) {
  float len = delta.Magnitude();
  if (len <= 0.0f) return;
  // Short sub-steps so a fast agent never skips over a thin blocked strip.
  float maxStep = settings_.cellSize * 0.45f;
  int steps = static_cast<int>(std::ceil(len / maxStep));
  Vector2 s = delta / static_cast<float>(steps);
  Vector2 p = Flat(a->position_);
  for (int i = 0; i < steps; ++i) {
    if (surface_->WalkablePoint(p + s)) {
      p += s;
    } else if (surface_->WalkablePoint({p.x + s.x, p.y})) {
      p.x += s.x;  // slide along the wall
    } else if (surface_->WalkablePoint({p.x, p.y + s.y})) {
      p.y += s.y;
    } else {
      break;
    }
  }
  a->position_ = {p.x, settings_.height, p.y};
}

void NavWorld::Steer(NavAgent* a, float dt) {
  if (!a->onSurface_) return;
  Vector2 pos = Flat(a->position_);
  if (!surface_->WalkablePoint(pos)) {
    // An obstacle was carved over it: step out to the nearest open ground.
    Vector2 out;
    if (surface_->NearestAnyRegion(pos, kInf, out)) {
      pos = out;
      a->position_ = {out.x, settings_.height, out.y};
    }
  }

  Vector2 desired;
  Vector2 dir;
  float excess = kInf;  // distance left before the stopping point, on the last stretch
  bool lastLeg = false;
  if (a->hasPath_) {
    int last = static_cast<int>(a->corners_.size()) - 1;
    // Move on to the next corner once it is reached, or early once the one after is in sight.
    while (a->cornerIndex_ < last) {
      Vector2 c = Flat(a->corners_[static_cast<size_t>(a->cornerIndex_)]);
      float d = Vector2::Distance(pos, c);
      if (d < 0.05f ||
          (d < 1.5f && surface_->LineClear(pos, Flat(a->corners_[static_cast<size_t>(a->cornerIndex_) + 1])))) {
        ++a->cornerIndex_;
      } else {
        break;
      }
    }
    lastLeg = a->cornerIndex_ == last;
    float remaining = PathLeft(a);
    if (a->arrived_ && remaining > a->stoppingDistance + kJostle) a->arrived_ = false;
    if (!a->arrived_ && remaining <= a->stoppingDistance + kArriveEpsilon) {
      a->arrived_ = true;
      a->velocity_ = Vector3::zero();
    }

    if (!a->arrived_ && lastLeg) {
      // Arrival in a crowd: touching an agent bound for the same goal and nearer to it counts as
      // arriving when that one stands there already, or when both are about at the goal; the
      // path ends here. Without this, a crowd would circle one point that only one can hold.
      Vector2 goal = Flat(a->goal_);
      float toGoal = Vector2::Distance(pos, goal);
      ForNeighbours(a, [&](NavAgent* b) {
        if (a->arrived_ || !b->hasPath_) return;
        float touch = a->radius + b->radius;
        Vector2 bp = Flat(b->position_);
        if (Vector2::Distance(bp, pos) > touch + 0.05f) return;
        if (Vector2::Distance(Flat(b->goal_), goal) > touch * kSameGoal) return;
        if (Vector2::Distance(bp, goal) >= toGoal) return;
        if (b->arrived_ || toGoal <= a->stoppingDistance + touch * 1.5f) a->arrived_ = true;
      });
      if (a->arrived_) {
        a->corners_.clear();
        a->corners_.push_back(a->position_);
        a->cornerIndex_ = 0;
        a->velocity_ = Vector3::zero();
      }
    }

    if (!a->arrived_ && !a->isStopped) {
      Vector2 to = Flat(a->corners_[static_cast<size_t>(a->cornerIndex_)]) - pos;
      float dist = to.Magnitude();
      if (dist > 1e-6f) dir = to / dist;
      float speed = Mathf::Max(a->speed, 0.0f);
      if (lastLeg) {
        excess = Mathf::Max(remaining - a->stoppingDistance, 0.0f);
        if (a->autoBraking) speed = Mathf::Min(speed, std::sqrt(2.0f * Mathf::Max(a->acceleration, 0.01f) * excess));
      }

      // Step aside for bodies ahead on a collision course, unless they walk our way.
      Vector2 aside;
      Vector2 right{dir.y, -dir.x};
      ForNeighbours(a, [&](NavAgent* b) {
        if (b == a->closingOn) return;
        // Bodies at our own goal are a crowd to join, not to walk round.
        if (lastLeg && Vector2::Distance(Flat(b->goal_), Flat(a->goal_)) <= (a->radius + b->radius) * kSameGoal) return;
        Vector2 d = Flat(b->position_) - pos;
        float along = Vector2::Dot(d, dir);
        float reach = a->radius + b->radius + kLookAhead;
        if (along <= 0.0f || along > reach) return;
        float lateral = Cross(dir, d);  // > 0: b is to the left
        float touch = a->radius + b->radius;
        if (std::fabs(lateral) >= touch) return;
        if (Vector2::Dot(Flat(b->velocity_), dir) > 0.5f * speed) return;
        float strength = (1.0f - along / reach) * (1.0f - std::fabs(lateral) / touch);
        aside += right * (lateral >= 0.0f ? strength : -strength);
      });
      Vector2 heading = dir + aside * 1.5f;
      float hl = heading.Magnitude();
      if (hl > 1e-6f) desired = heading * (speed / hl);
      // Do not press into walking bodies already touching: keep only the part of the velocity that
      // slides past them, so a queue waits instead of heaping up. Bodies standing still are pushed
      // aside instead (see Separate), so nobody is walled off from its goal by those who arrived.
      ForNeighbours(a, [&](NavAgent* b) {
        if (b->arrived_) return;
        Vector2 d = Flat(b->position_) - pos;
        float touch = a->radius + b->radius + 0.05f;
        float d2 = d.SqrMagnitude();
        if (d2 >= touch * touch || d2 < 1e-10f) return;
        Vector2 normal = d / std::sqrt(d2);
        float into = Vector2::Dot(desired - Flat(b->velocity_), normal);
        if (into > 0.0f) desired -= normal * into;
      });

      a->recheckTimer_ -= dt;
      if (a->recheckTimer_ <= 0.0f) {
        a->recheckTimer_ = kRecheckPeriod;
        // Pushed round a corner out of sight of the next corner: plan again from here.
        if (!surface_->LineClear(pos, Flat(a->corners_[static_cast<size_t>(a->cornerIndex_)]))) Request(a);
      }
    }
  }

  Vector2 v = Flat(a->velocity_);
  Vector2 dv = desired - v;
  float maxDv = Mathf::Max(a->acceleration, 0.0f) * dt;
  float dvl = dv.Magnitude();
  v = dvl > maxDv && dvl > 0.0f ? v + dv * (maxDv / dvl) : desired;

  Vector2 step = v * dt;
  float stepLen = step.Magnitude();
  if (lastLeg && stepLen > excess && stepLen > 0.0f) step = step * (excess / stepLen);  // stop on the point
  MoveOnSurface(a, step);
  a->velocity_ = {v.x, 0.0f, v.y};

  if (a->hasPath_ && !a->arrived_ && lastLeg && PathLeft(a) <= a->stoppingDistance + kArriveEpsilon) {
    a->arrived_ = true;
    a->velocity_ = Vector3::zero();
  }

  if (a->updateRotation && v.SqrMagnitude() > 0.01f) {
    float target = std::atan2(v.x, v.y) * Mathf::Rad2Deg;
    float delta = Mathf::DeltaAngle(a->yaw_, target);
    float maxTurn = Mathf::Max(a->angularSpeed, 0.0f) * dt;
    a->yaw_ += Mathf::Clamp(delta, -maxTurn, maxTurn);
  }
}

void NavWorld::Separate() {
  // Position-based: overlapping pairs are moved apart in place, pair after pair, a few sweeps,
  // then each agent moves to its new place along the surface (sliding where a wall is in the way).
  const size_t n = active_.size();
  separated_.resize(n);
  for (size_t i = 0; i < n; ++i) separated_[i] = Flat(active_[i]->position_);
  for (int sweep = 0; sweep < 3; ++sweep) {
    for (size_t i = 0; i < n; ++i) {
      NavAgent* a = active_[i];
      if (!a->onSurface_) continue;
      for (int k = neighbourStart_[i]; k < neighbourStart_[i + 1]; ++k) {
        size_t j = static_cast<size_t>(neighbours_[static_cast<size_t>(k)]);
        if (j <= i) continue;  // each pair once
        NavAgent* b = active_[j];
        if (!b->onSurface_) continue;
        Vector2 d = separated_[j] - separated_[i];
        float touch = a->radius + b->radius;
        float d2 = d.SqrMagnitude();
        if (d2 >= touch * touch) continue;
        float dist = std::sqrt(d2);
        Vector2 normal;
        if (dist > 1e-5f) {
          normal = d / dist;
        } else {
          // Exactly on top of each other: part them along a direction fixed by their order.
          float angle = static_cast<float>(i * 7 + j * 13) * 0.618f;
          normal = {std::cos(angle), std::sin(angle)};
        }
        // A standing agent makes way for a walking one.
        float wa = 0.5f;
        if (a->arrived_ != b->arrived_) wa = a->arrived_ ? kYield : 1.0f - kYield;
        float overlap = touch - dist;
        separated_[i] -= normal * (overlap * wa);
        separated_[j] += normal * (overlap * (1.0f - wa));
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    NavAgent* a = active_[i];
    Vector2 delta = separated_[i] - Flat(a->position_);
    if (a->onSurface_ && delta.SqrMagnitude() > 0.0f) MoveOnSurface(a, delta);
  }
}

void NavWorld::Update(float dt) {
  if (!surface_->built()) return;
  int budget = settings_.maxPathsPerUpdate > 0 ? settings_.maxPathsPerUpdate : std::numeric_limits<int>::max();
  requestsNext_.clear();
  for (NavAgent* a : requests_) {
    if (!a->pending_) continue;
    if (budget > 0) {
      --budget;
      PlanAgent(a);
    } else {
      requestsNext_.push_back(a);
    }
  }
  std::swap(requests_, requestsNext_);
  if (dt <= 0.0f) return;

  // One neighbour gathering serves the whole frame: agents move less than a tenth of a metre in a
  // step, well inside the look-ahead margin, so every pair that can touch after steering is listed.
  GatherNeighbours();
  for (NavAgent* a : active_) Steer(a, dt);
  Separate();
}

}  // namespace bf
