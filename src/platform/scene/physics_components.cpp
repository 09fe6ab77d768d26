/*
 * Ties scene components to a PhysicsWorld owned by a per-world PhysicsSystem. Enabling a collider
 * creates its physics counterpart and lists it with the system, and a rigid body then attaches to
 * a collider on its own object. The fixed step sends layers and poses of moved objects in, steps,
 * and copies dynamic bodies' poses back out. Colliders and bodies hold raw pointers to each other
 * and to the system, so Release, Unbind and the system's destructor must clear both ends. The
 * static queries at the end turn physics hits back into colliders through the user pointer stored
 * at creation.
 */
#include "platform/scene/physics_components.h"

#include <algorithm>

#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(Collider) {
  r.Field("center", &Collider::center);
  r.Field("isTrigger", &Collider::isTrigger);
}
BF_REGISTER_COMPONENT(BoxCollider) {
  r.Base<Collider>();
  r.Field("size", &BoxCollider::size);
}
BF_REGISTER_COMPONENT(SphereCollider) {
  r.Base<Collider>();
  r.Field("radius", &SphereCollider::radius);
}
BF_REGISTER_COMPONENT(CapsuleCollider) {
  r.Base<Collider>();
  r.Field("radius", &CapsuleCollider::radius);
  r.Field("height", &CapsuleCollider::height);
}
// No Base<Collider>() here: centre is registered directly, and isTrigger is not among this
// component's registered fields.
BF_REGISTER_COMPONENT(CharacterController) {
  r.Field("center", &CharacterController::center);
  r.Field("radius", &CharacterController::radius);
  r.Field("height", &CharacterController::height);
  r.Field("skinWidth", &CharacterController::skinWidth);
  r.Field("slopeLimit", &CharacterController::slopeLimit);
}
BF_REGISTER_COMPONENT(Rigidbody) {
  r.Field("mass", &Rigidbody::mass);
  r.Field("drag", &Rigidbody::drag);
  r.Field("angularDrag", &Rigidbody::angularDrag);
  r.Field("useGravity", &Rigidbody::useGravity);
  r.Field("isKinematic", &Rigidbody::isKinematic);
}

namespace {

PhysicsPose PoseOf(const Transform* t) {
  PhysicsPose p;
  t->GetWorldPose(p.position, p.rotation, p.scale);
  return p;
}

// Colliders under one body or character are parts of one thing and never touch each other.
uint32_t GroupOf(GameObject* go) {
  // The search starts at the object itself and climbs, so the nearest body or character names the
  // group. Setting the low bit keeps a group from being 0, the value returned when no owner is
  // found: an id whose low 32 bits are all zero gives 1.
  for (Transform* t = go->transform(); t; t = t->parent()) {
    GameObject* o = t->gameObject();
    if (o->GetComponent<Rigidbody>() || o->GetComponent<CharacterController>())
      return static_cast<uint32_t>(o->instanceId() & 0xffffffffu) | 1u;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- system

PhysicsSystem::PhysicsSystem(World& world) {
  physics_.SetTriggerListener(this);
  // The step length is read once, at construction.
  physics_.SetFixedStep(world.time().fixedDeltaTime);
  colliders_.reserve(256);
  world.AddSystem(FramePhase::FixedStep, [this](World&) { FixedStep(); });
}

// Components may be destroyed after the system. With system_ null, their Release and Unbind return
// at once instead of calling into a physics world that is gone.
PhysicsSystem::~PhysicsSystem() {
  for (Collider* c : colliders_) c->system_ = nullptr;
  for (Rigidbody* b : bodies_) b->system_ = nullptr;
}

void PhysicsSystem::Add(Collider* c) {
  if (std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end()) colliders_.push_back(c);
}

// The last entry fills the gap, so removal moves no other element but does not keep the list's
// order. An absent collider is ignored.
void PhysicsSystem::Remove(Collider* c) {
  auto it = std::find(colliders_.begin(), colliders_.end(), c);
  if (it != colliders_.end()) {
    *it = colliders_.back();
    colliders_.pop_back();
  }
}

void PhysicsSystem::AddBody(Rigidbody* b) {
  if (std::find(bodies_.begin(), bodies_.end(), b) == bodies_.end()) bodies_.push_back(b);
}

void PhysicsSystem::RemoveBody(Rigidbody* b) {
  auto it = std::find(bodies_.begin(), bodies_.end(), b);
  if (it != bodies_.end()) {
    *it = bodies_.back();
    bodies_.pop_back();
  }
}

void PhysicsSystem::FixedStep() {
  for (Collider* c : colliders_) {
    if (!c->inPlay_) continue;
    int layer = c->gameObject()->layer();
    // The layer is polled because nothing tells the collider when its object's layer changes;
    // layerSeen_ limits the call to real changes.
    if (layer != c->layerSeen_) {
      physics_.SetLayer(c->id_, layer);
      c->layerSeen_ = layer;
    }
    // While a dynamic body is attached, the simulation owns the pose, and pushing the object's
    // pose would overwrite its motion. Lone colliders and kinematic bodies follow the object.
    if (!c->body_ || c->body_->isKinematic) c->PushPoseIfMoved();
  }
  physics_.Step();
  // Poses come back after the step, and for dynamic bodies only. Position and rotation are
  // written; the object's scale is left as it is.
  for (Rigidbody* b : bodies_) {
    if (b->isKinematic || b->id_.IsNull()) continue;
    PhysicsPose p = physics_.GetBodyPose(b->id_);
    b->transform()->SetPositionAndRotation(p.position, p.rotation);
  }
}

void PhysicsSystem::Deliver(const TriggerEvent& e, bool enter) {
  auto* a = static_cast<Collider*>(e.userA);
  auto* b = static_cast<Collider*>(e.userB);
  if (!a || !b) return;
  // Both objects hear of the contact; a handler may switch things off, so each pass re-reads.
  Ref<Collider> ra(a), rb(b);
  for (int side = 0; side < 2; ++side) {
    Collider* self = side == 0 ? ra.get() : rb.get();
    Collider* other = side == 0 ? rb.get() : ra.get();
    if (!self || !other) return;
    GameObject* go = self->gameObject();
    // The count is taken before any handler runs, so components added by a handler are not called
    // in this pass. The second bound in the loop covers a list that shrinks meanwhile.
    const size_t n = go->components().size();
    for (size_t i = 0; i < n && i < go->components().size(); ++i) {
      Component* c = go->components()[i].get();
      if (c->destroyRequested() || !c->enabled()) continue;
      // A component without type information cannot be filtered by its hooks, so it is called
      // regardless.
      if (c->type() && !(c->type()->hooks & kHookTrigger)) continue;  // most components never listen
      if (enter)
        c->OnTriggerEnter(other);
      else
        c->OnTriggerExit(other);
      // A handler may have destroyed either collider. The refs then read null, and delivery stops
      // before the loop touches the object again.
      if (!ra || !rb) return;
    }
  }
}

void PhysicsSystem::OnTriggerEnter(const TriggerEvent& e) { Deliver(e, true); }
void PhysicsSystem::OnTriggerExit(const TriggerEvent& e) { Deliver(e, false); }

// ---------------------------------------------------------------- colliders

Collider::~Collider() { Release(); }

// Does nothing when the physics collider exists already, so both OnEnable and Rigidbody::Bind may
// call it, in either order.
void Collider::Create() {
  if (!id_.IsNull() || !world()) return;
  system_ = &PhysicsSystem::Of(*world());
  ColliderDef def;
  def.shape = Shape();
  def.pose = PoseOf(transform());
  // Stored with the pose just read, so the next fixed step does not push the same pose again.
  poseStamp_ = transform()->ChainStamp();
  def.isTrigger = isTrigger;
  def.layer = gameObject()->layer();
  // Stored as a Collider pointer, the type that Deliver and the queries cast back to. Storing a
  // derived pointer through void* would not match those casts.
  def.user = this;
  // The group is worked out here and not refreshed by later pose or shape pushes.
  def.group = GroupOf(gameObject());
  id_ = system_->physics().CreateCollider(def);
  inPlay_ = def.enabled;
  layerSeen_ = def.layer;
  system_->Add(this);
}

// Runs from OnDestroy and again from the destructor; the second call finds system_ null and
// returns. The body is detached before the collider is destroyed, and its cleared system_ makes a
// later Unbind do nothing, so the body is not destroyed twice.
void Collider::Release() {
  if (!system_) return;
  system_->Remove(this);
  // The physics world removes a body with its collider; the body component lets go of both.
  if (body_) {
    system_->RemoveBody(body_);
    body_->collider_ = nullptr;
    body_->id_ = {};
    body_->system_ = nullptr;
    body_ = nullptr;
  }
  if (!id_.IsNull()) system_->physics().DestroyCollider(id_);
  id_ = {};
  system_ = nullptr;
  inPlay_ = false;
}

void Collider::PushPose() {
  if (!system_ || id_.IsNull()) return;
  poseStamp_ = transform()->ChainStamp();
  system_->physics().SetPose(id_, PoseOf(transform()));
}

// Most of a level stands still: its colliders' poses are not worked out again.
void Collider::PushPoseIfMoved() {
  // The stamp covers the whole parent chain, so a collider whose parent moved is pushed as well.
  if (system_ && !id_.IsNull() && transform()->ChainStamp() != poseStamp_) PushPose();
}

// Disabling keeps the physics collider, so a later enable only refreshes it. Shape, trigger flag
// and pose go in before SetEnabled, or it would come back into play with stale values.
void Collider::OnEnable() {
  if (id_.IsNull())
    Create();
  else {
    // Shape fields may have changed while it was off.
    system_->physics().SetShape(id_, Shape());
    system_->physics().SetTrigger(id_, isTrigger);
    PushPose();
    system_->physics().SetEnabled(id_, true);
    inPlay_ = true;
  }
}

// Code that adds a collider and then sets its fields is caught up before the first step.
void Collider::Start() {
  // Also reached through OnValidate, possibly before the collider exists; Create will read the
  // fields then.
  if (!system_ || id_.IsNull()) return;
  system_->physics().SetShape(id_, Shape());
  system_->physics().SetTrigger(id_, isTrigger);
}

void Collider::OnDisable() {
  if (system_ && !id_.IsNull()) system_->physics().SetEnabled(id_, false);
  inPlay_ = false;
}

void Collider::OnDestroy() { Release(); }

void Collider::SetCenter(const Vector3& c) {
  // The field is set first because Shape() reads it. Without a physics collider the new centre
  // simply waits for Create.
  center = c;
  if (system_ && !id_.IsNull()) system_->physics().SetShape(id_, Shape());
}

void Collider::SetTrigger(bool trigger) {
  isTrigger = trigger;
  if (system_ && !id_.IsNull()) system_->physics().SetTrigger(id_, trigger);
}

void Collider::GetBounds(Vector3& min, Vector3& max) const {
  if (system_ && !id_.IsNull()) {
    system_->physics().GetBounds(id_, min, max);
  } else {
    // With no physics shape the bounds shrink to a single point at the object's position, with the
    // centre offset left out.
    min = max = transform()->position();
  }
}

void BoxCollider::SetSize(const Vector3& s) {
  size = s;
  if (system_ && !id_.IsNull()) system_->physics().SetShape(id_, Shape());
}

// ---------------------------------------------------------------- bodies

Rigidbody::~Rigidbody() { Unbind(); }

// Needs a collider on the object at the time of enabling; without one the body stays unbound, and
// the physics calls below do nothing or return zero.
void Rigidbody::Bind() {
  if (!id_.IsNull() || !world()) return;
  collider_ = GetComponent<Collider>();
  if (!collider_) return;
  // The body may be enabled before its collider. The collider is created early here, and its own
  // OnEnable then takes the refresh path because id_ is set.
  if (collider_->id_.IsNull()) collider_->Create();
  system_ = collider_->system_;
  if (!system_) return;
  BodyDef def;
  def.collider = collider_->id_;
  def.mass = mass;
  def.isKinematic = isKinematic;
  def.useGravity = useGravity;
  def.drag = drag;
  def.angularDrag = angularDrag;
  id_ = system_->physics().CreateBody(def);
  // This back link is what makes the fixed step stop pushing the object's pose for a dynamic body,
  // and what lets Collider::Release detach it.
  collider_->body_ = this;
  system_->AddBody(this);
}

// Takes away the body but leaves the collider in place. The next enable builds a new body from the
// fields, so velocity does not carry over a disable.
void Rigidbody::Unbind() {
  if (!system_) return;
  system_->RemoveBody(this);
  if (collider_ && collider_->system_ && !id_.IsNull()) system_->physics().DestroyBody(id_);
  if (collider_) collider_->body_ = nullptr;
  id_ = {};
  collider_ = nullptr;
  system_ = nullptr;
}

void Rigidbody::OnEnable() { Bind(); }
void Rigidbody::OnDisable() { Unbind(); }

void Rigidbody::SetKinematic(bool kinematic) {
  isKinematic = kinematic;
  if (system_ && !id_.IsNull()) {
    if (!kinematic && collider_) collider_->PushPose();  // start from where the object stands
    system_->physics().SetKinematic(id_, kinematic);
  }
}

void Rigidbody::SetUseGravity(bool gravity) {
  useGravity = gravity;
  if (system_ && !id_.IsNull()) system_->physics().SetUseGravity(id_, gravity);
}

// An unbound body reports zero velocity rather than failing; the setters and forces below are
// dropped in the same state, not stored for later.
Vector3 Rigidbody::velocity() const {
  return system_ && !id_.IsNull() ? system_->physics().GetVelocity(id_) : Vector3::zero();
}
void Rigidbody::SetVelocity(const Vector3& v) {
  if (system_ && !id_.IsNull()) system_->physics().SetVelocity(id_, v);
}
Vector3 Rigidbody::angularVelocity() const {
  return system_ && !id_.IsNull() ? system_->physics().GetAngularVelocity(id_) : Vector3::zero();
}
void Rigidbody::SetAngularVelocity(const Vector3& w) {
  if (system_ && !id_.IsNull()) system_->physics().SetAngularVelocity(id_, w);
}
void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  if (system_ && !id_.IsNull()) system_->physics().AddForce(id_, force, mode);
}
void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
  if (system_ && !id_.IsNull()) system_->physics().AddTorque(id_, torque, mode);
}
bool Rigidbody::IsSleeping() const { return system_ && !id_.IsNull() && system_->physics().IsSleeping(id_); }

// ---------------------------------------------------------------- character

void CharacterController::OnEnable() {
  // The base goes first because the character is built on the collider's id. The character is kept
  // through a disable, so the null check stops a second enable from creating another.
  Collider::OnEnable();
  if (character_.IsNull() && system_ && !id_.IsNull()) {
    CharacterDef def;
    def.collider = id_;
    def.skinWidth = skinWidth;
    def.slopeLimit = slopeLimit;
    character_ = system_->physics().CreateCharacter(def);
  }
}

void CharacterController::OnDisable() { Collider::OnDisable(); }

void CharacterController::OnDestroy() {
  character_ = {};  // goes with the collider
  Collider::OnDestroy();
}

// Only the handle is cleared; the Collider destructor runs next and releases the collider if
// OnDestroy has not already done so.
CharacterController::~CharacterController() { character_ = {}; }

void CharacterController::Follow(const CharacterMoveResult& r) {
  grounded_ = r.isGrounded;
  transform()->SetPosition(r.position);
}

// When the character is disabled or has no valid physics counterpart, nothing moves and the last
// known grounded state is returned.
bool CharacterController::SimpleMove(const Vector3& velocity) {
  if (!isActiveAndEnabled() || !system_ || character_.IsNull() || !system_->physics().IsValid(character_))
    return grounded_;
  // Game code may have moved the object since the last push, so the mover must start from the
  // object's present pose, not the one physics remembers.
  PushPose();
  Follow(system_->physics().SimpleMove(character_, velocity, Time::deltaTime()));
  return grounded_;
}

bool CharacterController::Move(const Vector3& displacement) {
  if (!isActiveAndEnabled() || !system_ || character_.IsNull() || !system_->physics().IsValid(character_))
    return grounded_;
  PushPose();
  // No frame time is applied here, so the caller scales: at 4 units per second and a 0.02 second
  // frame it passes 0.08.
  Follow(system_->physics().Move(character_, displacement));
  return grounded_;
}

// ---------------------------------------------------------------- queries

namespace {

// One buffer shared by the list queries, so its capacity is kept between calls. Its contents last
// only until the next query, which is why each query copies its hits out before returning; calls
// must not overlap across threads.
std::vector<QueryHit>& Scratch() {
  static std::vector<QueryHit> hits = [] {
    std::vector<QueryHit> v;
    v.reserve(256);
    return v;
  }();
  return hits;
}

PhysicsWorld& CurrentPhysics() { return PhysicsSystem::Of(World::Current()).physics(); }

void ToColliders(const std::vector<QueryHit>& hits, std::vector<Collider*>& out) {
  out.clear();
  for (const QueryHit& h : hits) out.push_back(static_cast<Collider*>(h.user));
}

}  // namespace

int Physics::OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& rotation,
                        uint32_t layerMask, std::vector<Collider*>& out, QueryTriggers triggers) {
  auto& hits = Scratch();
  CurrentPhysics().OverlapBox(center, halfExtents, rotation, layerMask, hits, triggers);
  ToColliders(hits, out);
  return static_cast<int>(out.size());
}

int Physics::OverlapSphere(const Vector3& center, float radius, uint32_t layerMask, std::vector<Collider*>& out,
                           QueryTriggers triggers) {
  auto& hits = Scratch();
  CurrentPhysics().OverlapSphere(center, radius, layerMask, hits, triggers);
  ToColliders(hits, out);
  return static_cast<int>(out.size());
}

int Physics::BoxCastAll(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                        const Quaternion& rotation, float maxDistance, uint32_t layerMask, std::vector<RaycastHit>& out,
                        QueryTriggers triggers) {
  auto& hits = Scratch();
  CurrentPhysics().BoxCastAll(center, halfExtents, direction, rotation, maxDistance, layerMask, hits, triggers);
  out.clear();
  for (const QueryHit& h : hits) out.push_back({static_cast<Collider*>(h.user), h.point, h.normal, h.distance});
  return static_cast<int>(out.size());
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                      RaycastHit& hit, QueryTriggers triggers) {
  // A local hit is filled first, so a miss leaves the caller's hit untouched.
  QueryHit h;
  if (!CurrentPhysics().Raycast(origin, direction, maxDistance, layerMask, h, triggers)) return false;
  hit = {static_cast<Collider*>(h.user), h.point, h.normal, h.distance};
  return true;
}

// The flag is inverted because the physics world is told whether layers collide, not whether they
// ignore each other.
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { CurrentPhysics().SetLayerCollision(a, b, !ignore); }

void Physics::IgnoreCollision(const Collider* a, const Collider* b, bool ignore) {
  if (a && b) CurrentPhysics().SetIgnoreCollision(a->id(), b->id(), ignore);
}

}  // namespace bf

namespace bf {

BF_REGISTER_COMPONENT(PhysicsSettings) {
  r.Field("ignoreLayerPairs", &PhysicsSettings::ignoreLayerPairs);
  r.Field("isolatedLayers", &PhysicsSettings::isolatedLayers);
}

void PhysicsSettings::Awake() {
  // Pairs with a layer outside 0 to 31 are skipped: (3, 31) is applied, (3, 32) is not.
  for (const Vector2Int& p : ignoreLayerPairs)
    if (p.x >= 0 && p.x < 32 && p.y >= 0 && p.y < 32) Physics::IgnoreLayerCollision(p.x, p.y);
  // The inner loop includes the layer itself, so objects sharing an isolated layer do not meet
  // each other either. Layer 5 is paired with 0 through 31, 5 included.
  for (int layer : isolatedLayers)
    if (layer >= 0 && layer < 32)
      for (int other = 0; other < 32; ++other) Physics::IgnoreLayerCollision(layer, other);
}

}  // namespace bf
