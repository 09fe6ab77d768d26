// The physics world bound to game objects: colliders, rigid bodies and the character mover as
// components, trigger contacts delivered to the components of both objects, and queries that
// answer with colliders.
//
// Every fixed step the system pushes each collider's object pose and layer into the physics world,
// steps it, delivers trigger changes, and writes moving bodies' poses back to their objects.
#pragma once

#include <vector>

#include "platform/physics/physics.h"
#include "platform/scene/world.h"

namespace bf {

class Collider;
class Rigidbody;

class PhysicsSystem : public World::Service, private TriggerListener {
 public:
  explicit PhysicsSystem(World& world);
  ~PhysicsSystem() override;

  PhysicsWorld& physics() { return physics_; }
  static PhysicsSystem& Of(World& world) { return world.GetService<PhysicsSystem>(); }

  // Used by the components.
  void Add(Collider* c);
  void Remove(Collider* c);
  void AddBody(Rigidbody* b);
  void RemoveBody(Rigidbody* b);

 private:
  void FixedStep();
  void OnTriggerEnter(const TriggerEvent& e) override;
  void OnTriggerExit(const TriggerEvent& e) override;
  void Deliver(const TriggerEvent& e, bool enter);

  PhysicsWorld physics_;
  std::vector<Collider*> colliders_;
  std::vector<Rigidbody*> bodies_;
};

// The shape on an object, in its local space. The object's layer is its collision layer.
class Collider : public Component {
 public:
  Vector3 center;
  bool isTrigger = false;

  Collider() = default;
  Collider(const Collider& o) : Component(o), center(o.center), isTrigger(o.isTrigger) {}
  ~Collider() override;

  ColliderId id() const { return id_; }
  // Moves the shape's centre now (a collider taken out of play by moving it far away leaves its
  // contacts at the next step).
  void SetCenter(const Vector3& c);
  void SetTrigger(bool trigger);
  void GetBounds(Vector3& min, Vector3& max) const;

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnValidate() override { Start(); }

 protected:
  friend class PhysicsSystem;
  friend class Rigidbody;
  virtual PhysicsShape Shape() const = 0;
  void Create();
  void Release();
  void PushPose();
  void PushPoseIfMoved();

  PhysicsSystem* system_ = nullptr;
  ColliderId id_;
  Rigidbody* body_ = nullptr;  // a dynamic body drives the pose instead of the object
  int layerSeen_ = -1;
  uint64_t poseStamp_ = 0;  // the transform's ChainStamp when the pose was last pushed
  // Switched on in the physics world. A switched-off collider (a pooled arrow) is left out of the
  // step's pose and layer pushes: switching it on pushes its pose, and the layer follows then.
  bool inPlay_ = false;
};

class BoxCollider : public Collider {
 public:
  Vector3 size = Vector3::one();
  void SetSize(const Vector3& s);

 protected:
  PhysicsShape Shape() const override { return PhysicsShape::Box(center, size); }
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;

 protected:
  PhysicsShape Shape() const override { return PhysicsShape::Sphere(center, radius); }
};

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;

 protected:
  PhysicsShape Shape() const override { return PhysicsShape::Capsule(center, radius, height); }
};

// A body that falls, tumbles and rests; kinematic bodies follow their object instead.
class Rigidbody : public Component {
 public:
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;

  Rigidbody() = default;
  Rigidbody(const Rigidbody& o)
      : Component(o),
        mass(o.mass),
        drag(o.drag),
        angularDrag(o.angularDrag),
        useGravity(o.useGravity),
        isKinematic(o.isKinematic) {}
  ~Rigidbody() override;

  void SetKinematic(bool kinematic);
  void SetUseGravity(bool gravity);
  Vector3 velocity() const;
  void SetVelocity(const Vector3& v);
  Vector3 angularVelocity() const;
  void SetAngularVelocity(const Vector3& w);
  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  bool IsSleeping() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnValidate() override {
    SetKinematic(isKinematic);
    SetUseGravity(useGravity);
  }

 private:
  friend class PhysicsSystem;
  friend class Collider;
  void Bind();
  void Unbind();
  PhysicsSystem* system_ = nullptr;
  Collider* collider_ = nullptr;
  BodyId id_;
};

// The capsule mover of a character: slides along walls, stands on floors, falls under gravity.
class CharacterController : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;
  float skinWidth = 0.03f;
  float slopeLimit = 45.0f;

  // Horizontal velocity in units per second for this frame, with gravity; true when grounded.
  bool SimpleMove(const Vector3& velocity);
  // Moves by a displacement; returns whether it ends on the ground.
  bool Move(const Vector3& displacement);
  bool isGrounded() const { return grounded_; }

  CharacterController() = default;
  CharacterController(const CharacterController& o)
      : Collider(o), radius(o.radius), height(o.height), skinWidth(o.skinWidth), slopeLimit(o.slopeLimit) {}
  ~CharacterController() override;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  PhysicsShape Shape() const override { return PhysicsShape::Capsule(center, radius, height); }

 private:
  void Follow(const CharacterMoveResult& r);
  CharacterId character_;
  bool grounded_ = false;
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  GameObject* gameObject() const { return collider ? collider->gameObject() : nullptr; }
  Transform* transform() const { return collider ? collider->transform() : nullptr; }
};

// Queries of the current world's physics by layer mask. Results fill the caller's vector, whose
// capacity is reused, so warm queries allocate nothing.
struct Physics {
  static int OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& rotation,
                        uint32_t layerMask, std::vector<Collider*>& out,
                        QueryTriggers triggers = QueryTriggers::Collide);
  static int OverlapSphere(const Vector3& center, float radius, uint32_t layerMask, std::vector<Collider*>& out,
                           QueryTriggers triggers = QueryTriggers::Collide);
  // Every collider the box meets sliding along direction, nearest first.
  static int BoxCastAll(const Vector3& center, const Vector3& halfExtents, const Vector3& direction,
                        const Quaternion& rotation, float maxDistance, uint32_t layerMask, std::vector<RaycastHit>& out,
                        QueryTriggers triggers = QueryTriggers::Collide);
  static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                      RaycastHit& hit, QueryTriggers triggers = QueryTriggers::Collide);
  static void IgnoreLayerCollision(int a, int b, bool ignore = true);
  // Two colliders that pass through each other (see PhysicsWorld::SetIgnoreCollision).
  static void IgnoreCollision(const Collider* a, const Collider* b, bool ignore = true);
};

}  // namespace bf

namespace bf {

// The layer matrix as scene data: each pair listed here never meets (no contact, no collision,
// and queries still see both unless their mask leaves one out).
class PhysicsSettings : public Component {
 public:
  std::vector<Vector2Int> ignoreLayerPairs;
  std::vector<int> isolatedLayers;  // layers that meet no layer at all (out of play)
  void Awake() override;
};

}  // namespace bf
