// The physics world: colliders, trigger contacts, rigid bodies, a capsule character mover and
// queries by layer mask. Single precision, left-handed, y up.
//
// Everything is addressed by small handles that carry a generation, so a handle kept past its
// collider's removal reads as invalid instead of reaching a reused slot. Owners push poses in
// (SetPose when their object moves) and read body poses back after each step. The world knows no
// game object: a collider's owner is an opaque pointer plus a tag.
//
// Time: Advance(frameSeconds) accumulates time and runs whole fixed steps (50 Hz by default, capped
// per call). Every step integrates the bodies and then recomputes trigger contacts, reporting each
// change once to the listener: exits first, then enters, each sorted by the pair's collider indices.
//
// Allocation: creating colliders and bodies may grow the pools; once they are warm, steps, moves and
// queries allocate nothing (query results go into caller-owned vectors whose capacity is reused).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/math.h"

namespace bf {

struct ColliderId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 is never issued, so a default handle is null
  bool IsNull() const { return generation == 0; }
  bool operator==(const ColliderId&) const = default;
};

struct BodyId {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool IsNull() const { return generation == 0; }
  bool operator==(const BodyId&) const = default;
};

struct CharacterId {
  uint32_t index = 0;
  uint32_t generation = 0;
  bool IsNull() const { return generation == 0; }
  bool operator==(const CharacterId&) const = default;
};

// World pose of a collider's owner. Shapes are placed by scale, then rotation, then position.
struct PhysicsPose {
  Vector3 position;
  Quaternion rotation;
  Vector3 scale = Vector3::one();
};

// A collider's shape in its owner's local space.
struct PhysicsShape {
  enum class Type : uint8_t { Box, Sphere, Capsule };
  Type type = Type::Box;
  Vector3 centre;
  Vector3 size = Vector3::one();  // box: full size
  float radius = 0.5f;            // sphere and capsule
  float height = 2.0f;            // capsule: end to end along local y, caps included

  static PhysicsShape Box(const Vector3& centre, const Vector3& size) {
    PhysicsShape s;
    s.type = Type::Box;
    s.centre = centre;
    s.size = size;
    return s;
  }
  static PhysicsShape Sphere(const Vector3& centre, float radius) {
    PhysicsShape s;
    s.type = Type::Sphere;
    s.centre = centre;
    s.radius = radius;
    return s;
  }
  static PhysicsShape Capsule(const Vector3& centre, float radius, float height) {
    PhysicsShape s;
    s.type = Type::Capsule;
    s.centre = centre;
    s.radius = radius;
    s.height = height;
    return s;
  }
};

struct ColliderDef {
  PhysicsShape shape;
  PhysicsPose pose;
  bool isTrigger = false;
  bool enabled = true;
  int layer = 0;  // 0..31
  void* user = nullptr;
  uint32_t userTag = 0;
  // Colliders sharing a non-zero group never touch each other (no trigger contact, no collision):
  // the parts of one object, such as a body and the colliders on its children.
  uint32_t group = 0;
};

enum class ForceMode : uint8_t { Force, Impulse, VelocityChange, Acceleration };

struct BodyDef {
  // The collider whose shape the body collides with and whose pose it drives. A body without one
  // moves freely and touches nothing.
  ColliderId collider;
  PhysicsPose pose;  // used only when there is no collider
  float mass = 1.0f;
  bool isKinematic = false;
  bool useGravity = true;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  float maxAngularVelocity = 7.0f;  // radians per second
  float friction = 0.6f;
  float restitution = 0.1f;
  Vector3 velocity;
  Vector3 angularVelocity;  // radians per second, world space
};

struct CharacterDef {
  ColliderId collider;  // a capsule; the mover keeps it upright
  float skinWidth = 0.03f;
  float slopeLimit = 45.0f;  // degrees: steeper contacts are walls
};

struct CharacterMoveResult {
  Vector3 position;
  bool isGrounded = false;
  bool hitSides = false;  // touched a wall during the move
};

// One change of a trigger contact. `a` has the lower collider index.
struct TriggerEvent {
  ColliderId a, b;
  void* userA = nullptr;
  void* userB = nullptr;
  uint32_t tagA = 0, tagB = 0;
};

class TriggerListener {
 public:
  virtual ~TriggerListener() = default;
  virtual void OnTriggerEnter(const TriggerEvent& e) = 0;
  virtual void OnTriggerExit(const TriggerEvent& e) = 0;
};

// Queries report trigger colliders unless told to ignore them: the game finds trigger volumes and
// the colliders of whatever stands in a box (soldiers, slots, rock pieces) with the same call.
enum class QueryTriggers : uint8_t { Collide, Ignore };

struct QueryHit {
  ColliderId collider;
  void* user = nullptr;
  uint32_t userTag = 0;
  // Overlaps: the collider's point nearest the query's centre and its distance from that centre
  // (0 when the centre is inside). Casts: the contact point and the distance travelled, with the
  // surface normal; a collider already touched at the start is reported at distance 0.
  Vector3 point;
  Vector3 normal;
  float distance = 0.0f;
};

constexpr uint32_t kAllLayers = 0xffffffffu;

namespace phys {
struct WorldShape;
}

class PhysicsWorld {
 public:
  static constexpr float kDefaultFixedStep = 0.02f;

  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // --- time ---
  // Runs as many fixed steps as the accumulated time holds, at most maxSteps; time past the cap is
  // dropped so a long stall does not snowball. Returns the number of steps run.
  int Advance(float frameSeconds);
  void Step();  // exactly one fixed step
  void SetFixedStep(float seconds) { fixedStep_ = seconds; }
  float fixedStep() const { return fixedStep_; }
  void SetMaxStepsPerAdvance(int n) { maxSteps_ = n; }

  void SetTriggerListener(TriggerListener* listener) { listener_ = listener; }

  // --- settings ---
  void SetGravity(const Vector3& g) { gravity_ = g; }
  const Vector3& gravity() const { return gravity_; }
  // The infinite floor that bodies and characters stand on; it is not a collider and queries
  // never report it.
  void SetGroundPlane(bool enabled, float height = 0.0f) {
    groundEnabled_ = enabled;
    groundHeight_ = height;
  }
  void SetLayerCollision(int layerA, int layerB, bool collide);
  bool LayersCollide(int layerA, int layerB) const { return (layerMatrix_[layerA & 31] >> (layerB & 31)) & 1u; }
  // The mask of layers that layer collides with (a row of the matrix).
  uint32_t LayerCollisionMask(int layer) const { return layerMatrix_[layer & 31]; }

  // --- colliders ---
  ColliderId CreateCollider(const ColliderDef& def);
  // Reports an exit for every contact the collider had before it goes; any body or character on
  // it is removed with it.
  void DestroyCollider(ColliderId id);
  bool IsValid(ColliderId id) const;

  void SetPose(ColliderId id, const PhysicsPose& pose);  // also moves an attached body
  void SetPosition(ColliderId id, const Vector3& position);
  PhysicsPose GetPose(ColliderId id) const;
  void SetShape(ColliderId id, const PhysicsShape& shape);
  const PhysicsShape& GetShape(ColliderId id) const;
  void SetEnabled(ColliderId id, bool enabled);
  bool IsEnabled(ColliderId id) const;
  void SetTrigger(ColliderId id, bool isTrigger);
  bool IsTrigger(ColliderId id) const;
  void SetLayer(ColliderId id, int layer);
  int GetLayer(ColliderId id) const;
  void SetGroup(ColliderId id, uint32_t group);
  // The two never collide: bodies and characters pass through each other. Trigger contacts and
  // queries still see both. Forgotten when either collider is destroyed.
  void SetIgnoreCollision(ColliderId a, ColliderId b, bool ignore);
  void SetUser(ColliderId id, void* user, uint32_t userTag);
  void* GetUser(ColliderId id) const;
  uint32_t GetUserTag(ColliderId id) const;
  // World-space bounds of the enabled or disabled shape.
  void GetBounds(ColliderId id, Vector3& min, Vector3& max) const;
  int colliderCount() const { return colliderCount_; }

  // --- rigid bodies ---
  BodyId CreateBody(const BodyDef& def);
  void DestroyBody(BodyId id);
  bool IsValid(BodyId id) const;
  BodyId GetBody(ColliderId id) const;

  PhysicsPose GetBodyPose(BodyId id) const;
  void SetBodyPose(BodyId id, const PhysicsPose& pose);
  void SetKinematic(BodyId id, bool kinematic);
  bool IsKinematic(BodyId id) const;
  void SetUseGravity(BodyId id, bool useGravity);
  void SetMass(BodyId id, float mass);
  void SetDrag(BodyId id, float drag, float angularDrag);
  void SetVelocity(BodyId id, const Vector3& v);
  Vector3 GetVelocity(BodyId id) const;
  void SetAngularVelocity(BodyId id, const Vector3& w);
  Vector3 GetAngularVelocity(BodyId id) const;
  void AddForce(BodyId id, const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(BodyId id, const Vector3& torque, ForceMode mode = ForceMode::Force);
  bool IsSleeping(BodyId id) const;
  void WakeUp(BodyId id);

  // --- character mover ---
  CharacterId CreateCharacter(const CharacterDef& def);
  void DestroyCharacter(CharacterId id);
  bool IsValid(CharacterId id) const;
  // Moves by a displacement, sliding along walls and standing on floors; updates the collider.
  CharacterMoveResult Move(CharacterId id, const Vector3& displacement);
  // Horizontal velocity in units per second; gravity builds up while airborne.
  CharacterMoveResult SimpleMove(CharacterId id, const Vector3& velocity, float dt);
  bool IsGrounded(CharacterId id) const;

  // --- queries (results replace the vector's contents) ---
  int OverlapBox(const Vector3& centre, const Vector3& halfExtents, const Quaternion& rotation, uint32_t mask,
                 std::vector<QueryHit>& out, QueryTriggers triggers = QueryTriggers::Collide);
  int OverlapSphere(const Vector3& centre, float radius, uint32_t mask, std::vector<QueryHit>& out,
                    QueryTriggers triggers = QueryTriggers::Collide);
  // Every collider the box touches while it slides from centre along direction for up to
  // maxDistance, nearest first (ties by collider index).
  int BoxCastAll(const Vector3& centre, const Vector3& halfExtents, const Vector3& direction,
                 const Quaternion& rotation, float maxDistance, uint32_t mask, std::vector<QueryHit>& out,
                 QueryTriggers triggers = QueryTriggers::Collide);
  // The nearest collider along the ray. A collider that contains the origin is not reported.
  bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t mask, QueryHit& hit,
               QueryTriggers triggers = QueryTriggers::Collide);

  struct Impl;

 private:
  int OverlapShape(const phys::WorldShape& q, const Vector3& centre, uint32_t mask, std::vector<QueryHit>& out,
                   QueryTriggers triggers);
  Impl* impl_;
  TriggerListener* listener_ = nullptr;
  float fixedStep_ = kDefaultFixedStep;
  float accumulator_ = 0.0f;
  int maxSteps_ = 8;
  Vector3 gravity_{0.0f, -9.81f, 0.0f};
  bool groundEnabled_ = true;
  float groundHeight_ = 0.0f;
  uint32_t layerMatrix_[32];
  int colliderCount_ = 0;
};

}  // namespace bf
