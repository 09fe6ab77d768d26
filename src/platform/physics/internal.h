// State of the physics world, shared by its source files. Not for game code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/physics/geometry.h"
#include "platform/physics/physics.h"

namespace bf {

// A loose, hierarchical spatial hash of columns. Every collider sits in exactly one cell, chosen by
// its bounds' centre on the finest level whose cells are at least twice its largest horizontal half
// extent, so a query visits each collider at most once and needs no marks. Large colliders
// (buildings) go to coarser levels. The cells are columns, whatever the height: the level is a
// field, so slicing it in y would only multiply the cells a query visits.
struct PhysicsGrid {
  static constexpr int kLevels = 6;
  static constexpr float kFinestCell = 2.0f;
  static constexpr int kCoordBits = 20;

  struct Node {
    uint64_t key = 0;
    int32_t prev = -1, next = -1;
    int32_t memberSlot = -1;
    int8_t level = -1;  // -1: not in the grid
  };

  float cellSize[kLevels];
  float cellInverse[kLevels];  // powers of two: v * inverse floors as v / size does
  std::vector<int32_t> heads;
  uint64_t mask = 0;
  std::vector<Node> nodes;  // parallel to the collider slots
  std::vector<int32_t> members[kLevels];
  float topHalfExtent = 0.0f;           // the largest collider on the coarsest level
  float levelHalfExtent[kLevels] = {};  // the largest placed on each level so far: how far to look

  PhysicsGrid();
  void Reserve(size_t slots);
  void Place(int32_t index, const phys::Aabb& box);  // insert or move
  void Remove(int32_t index);
  bool Contains(int32_t index) const { return nodes[static_cast<size_t>(index)].level >= 0; }

  static int64_t Cell(float v, float size);
  static int64_t CellScaled(float scaled);  // Cell of v from v / size
  static uint64_t Key(int level, int64_t x, int64_t y, int64_t z);
  uint64_t Bucket(uint64_t key) const;

  // The same candidates as Query, in no particular order, for callers that sort what they find: a
  // level with few members is walked whole, which costs less than looking up the cells around.
  template <class Fn>
  void QueryAnyOrder(const phys::Aabb& box, Fn&& fn) const {
    constexpr size_t kWalk = 8;
    for (int level = 0; level < kLevels; ++level) {
      const std::vector<int32_t>& list = members[level];
      if (list.empty()) continue;
      if (list.size() <= kWalk) {
        for (int32_t index : list) fn(index);
        continue;
      }
      // Members stick out of their cells by no more than the largest of them (and its centre's
      // rounding).
      const float inverse = cellInverse[level], reach = levelHalfExtent[level] * 1.001f + 1e-3f;
      const int64_t x0 = CellScaled((box.min.x - reach) * inverse), x1 = CellScaled((box.max.x + reach) * inverse);
      const int64_t z0 = CellScaled((box.min.z - reach) * inverse), z1 = CellScaled((box.max.z + reach) * inverse);
      const int64_t nx = x1 - x0 + 1, nz = z1 - z0 + 1;
      if (nx > static_cast<int64_t>(list.size()) || nx * nz > static_cast<int64_t>(list.size())) {
        for (int32_t index : list) fn(index);
        continue;
      }
      for (int64_t x = x0; x <= x1; ++x) {
        for (int64_t z = z0; z <= z1; ++z) {
          const uint64_t key = Key(level, x, 0, z);
          for (int32_t i = heads[Bucket(key)]; i >= 0; i = nodes[static_cast<size_t>(i)].next) {
            if (nodes[static_cast<size_t>(i)].key == key) fn(i);
          }
        }
      }
    }
  }

  // Calls fn(index) for every collider whose cell could hold bounds touching box.
  template <class Fn>
  void Query(const phys::Aabb& box, Fn&& fn) const {
    for (int level = 0; level < kLevels; ++level) {
      const std::vector<int32_t>& list = members[level];
      if (list.empty()) continue;
      float size = cellSize[level];
      float reach = level == kLevels - 1 ? std::max(size * 0.5f, topHalfExtent) : size * 0.5f;
      int64_t x0 = Cell(box.min.x - reach, size), x1 = Cell(box.max.x + reach, size);
      const int64_t y0 = 0, y1 = 0;
      int64_t z0 = Cell(box.min.z - reach, size), z1 = Cell(box.max.z + reach, size);
      int64_t nx = x1 - x0 + 1, ny = y1 - y0 + 1, nz = z1 - z0 + 1;
      int64_t cells = nx * ny;
      // A query wider than the level's population is cheaper as a walk over its members.
      if (cells > static_cast<int64_t>(list.size()) || cells * nz > static_cast<int64_t>(list.size())) {
        for (int32_t index : list) fn(index);
        continue;
      }
      for (int64_t x = x0; x <= x1; ++x) {
        for (int64_t y = y0; y <= y1; ++y) {
          for (int64_t z = z0; z <= z1; ++z) {
            uint64_t key = Key(level, x, y, z);
            for (int32_t i = heads[Bucket(key)]; i >= 0; i = nodes[static_cast<size_t>(i)].next) {
              if (nodes[static_cast<size_t>(i)].key == key) fn(i);
            }
          }
        }
      }
    }
  }
};

struct PhysicsWorld::Impl {
  struct ColliderSlot {
    PhysicsShape shape;
    PhysicsPose pose;
    phys::WorldShape world;
    phys::Aabb bounds;
    // The rotation and scale the world shape was made with, and what it shifts by: a collider that
    // moves without turning (a flying arrow, a walking soldier) only shifts its shape.
    Quaternion shapedRotation;
    Vector3 shapedScale, shapedOffset, shapedSegment;
    bool shaped = false;  // the above hold for the current shape
    void* user = nullptr;
    uint32_t userTag = 0;
    uint32_t group = 0;
    uint32_t generation = 1;
    int32_t nextFree = -1;
    int32_t body = -1;
    int32_t character = -1;
    int layer = 0;
    bool alive = false;
    bool enabled = true;
    bool isTrigger = false;
    bool dirty = false;
    bool resetContacts = false;  // disabled since the last step: its contacts restart
    bool dying = false;
    bool moved = false;  // listed in `moved`: its contacts are found afresh at the next pass
  };

  struct BodySlot {
    PhysicsPose pose;
    Vector3 localCentre;  // centre of mass in the owner's frame, scaled
    Vector3 velocity, angularVelocity;
    Vector3 force, torque;              // accumulated for the next step
    Vector3 pushVelocity, pushAngular;  // this step's overlap removal, not kept
    Vector3 invInertia;                 // principal, in the owner's frame
    float mass = 1.0f, invMass = 1.0f;
    float drag = 0.0f, angularDrag = 0.05f, maxAngularVelocity = 7.0f;
    float friction = 0.6f, restitution = 0.1f;
    float sleepTimer = 0.0f;
    uint32_t generation = 1;
    int32_t nextFree = -1;
    int32_t collider = -1;
    bool alive = false;
    bool kinematic = false;
    bool useGravity = true;
    bool sleeping = false;
    bool touching = false;  // pressed by a contact this step
  };

  struct CharacterSlot {
    float skinWidth = 0.03f;
    float minFloorNormalY = 0.7f;
    float verticalSpeed = 0.0f;
    uint32_t generation = 1;
    int32_t nextFree = -1;
    int32_t collider = -1;
    bool alive = false;
    bool grounded = false;
  };

  struct ContactEvent {
    uint64_t key;
    bool enter;
    bool done;
  };

  struct BodyContact {
    int32_t a, b;           // body slots; b is -1 for static geometry
    Vector3 point, normal;  // normal points from b to a
    float separation;
    float friction, restitution;
    Vector3 rA, rB, t1, t2;
    float normalMass, tangentMass1, tangentMass2, target;
    float normalImpulse, tangentImpulse1, tangentImpulse2;
    float bias, pushImpulse;  // overlap removal, solved apart from the velocities
  };

  explicit Impl(PhysicsWorld* w) : world(w) {}

  PhysicsWorld* world;
  std::vector<ColliderSlot> colliders;
  int32_t freeCollider = -1;
  std::vector<BodySlot> bodies;
  int32_t freeBody = -1;
  std::vector<CharacterSlot> characters;
  int32_t freeCharacter = -1;
  PhysicsGrid grid;
  std::vector<int32_t> dirty;
  std::vector<int32_t> resetList;
  // Colliders whose pose, shape or contact rules changed since the last trigger pass. Pairs of
  // two unchanged colliders keep their contact state, so a pass only tests pairs with one of these
  // in them, unless the layer matrix changed; the contacts come out the same as from scratch.
  std::vector<int32_t> moved;
  std::vector<uint8_t> movedMark;  // the slots' `moved` again, packed: read for every contact kept
  bool allChanged = true;

  std::vector<uint64_t> contacts;  // current trigger contacts, sorted pair keys
  std::vector<uint64_t> nextContacts;
  std::vector<uint64_t> mergeScratch;
  // The full pass sweeps the colliders in order of their bounds' low x (sort and sweep): a crowd
  // costs the pairs that are near in x, not a hash lookup per cell a collider could touch.
  struct SweepEntry {
    float minX, maxX, minY, maxY, minZ, maxZ;
    int32_t index;
    uint32_t group;
    uint8_t layer;
    bool trigger, moved;
  };
  // The sweep runs in strips along z, so a crowd costs the pairs near in both x and z: an entry
  // sits in every strip its bounds cross, and a pair counts only in the strip where its overlap in
  // z begins.
  struct StripItem {
    uint64_t order;  // the strip above, the low x's bits in float order below: one compare sorts
    float minX;
    int32_t entry;
    int32_t strip() const { return static_cast<int32_t>(order >> 32); }
  };
  // What the sweep's inner loop reads of an entry, laid out in the sorted order: the loop walks
  // memory forward instead of jumping to the entry and the collider for every candidate.
  struct SweepItem {
    float minX, maxX, minY, maxY, minZ, maxZ;
    int32_t index;
    int32_t strip, firstStrip;  // the strip it sits in here, the strip its bounds start in
    uint32_t group;
    uint32_t layerMask;  // the layers its layer collides with
    uint8_t layer;
    bool trigger, moved;
  };
  std::vector<SweepEntry> sweep;
  std::vector<StripItem> strips;
  std::vector<SweepItem> sweepItems;  // parallel to strips once sorted
  std::vector<ContactEvent> events;
  std::vector<ContactEvent> enterEvents;
  std::vector<uint64_t> exitScratch;
  size_t cursor = 0;
  bool dispatching = false;

  std::vector<BodyContact> bodyContacts;
  std::vector<int32_t> awake;          // this step's moving bodies, in slot order
  std::vector<int32_t> woken;          // sleeping bodies a gather just woke
  std::vector<uint64_t> ignoredPairs;  // sorted pair keys of colliders that never collide

  static bool SameGroup(const ColliderSlot& a, const ColliderSlot& b) { return a.group != 0 && a.group == b.group; }
  static uint64_t PairKey(int32_t a, int32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
  }
  static int32_t KeyLow(uint64_t k) { return static_cast<int32_t>(k >> 32); }
  bool Ignored(int32_t a, int32_t b) const {
    return !ignoredPairs.empty() && std::binary_search(ignoredPairs.begin(), ignoredPairs.end(), PairKey(a, b));
  }
  static int32_t KeyHigh(uint64_t k) { return static_cast<int32_t>(k & 0xffffffffu); }

  ColliderSlot* Get(ColliderId id) {
    if (id.generation == 0 || id.index >= colliders.size()) return nullptr;
    ColliderSlot& s = colliders[id.index];
    return s.alive && s.generation == id.generation ? &s : nullptr;
  }
  const ColliderSlot* Get(ColliderId id) const { return const_cast<Impl*>(this)->Get(id); }
  BodySlot* Get(BodyId id) {
    if (id.generation == 0 || id.index >= bodies.size()) return nullptr;
    BodySlot& s = bodies[id.index];
    return s.alive && s.generation == id.generation ? &s : nullptr;
  }
  const BodySlot* Get(BodyId id) const { return const_cast<Impl*>(this)->Get(id); }
  CharacterSlot* Get(CharacterId id) {
    if (id.generation == 0 || id.index >= characters.size()) return nullptr;
    CharacterSlot& s = characters[id.index];
    return s.alive && s.generation == id.generation ? &s : nullptr;
  }
  ColliderId IdOf(int32_t index) const {
    return {static_cast<uint32_t>(index), colliders[static_cast<size_t>(index)].generation};
  }

  void MarkDirty(int32_t index);
  void MarkMoved(int32_t index);
  void FindContactsOfTriggers();
  void FindContactsOfMoved();
  void SweepPairs(bool onlyMoved);
  void Refresh(int32_t index);  // world shape and bounds from shape and pose
  void Flush();                 // bring the grid up to date

  void UpdateTriggers();
  void DispatchEvents();
  TriggerEvent MakeEvent(uint64_t key) const;
  void EraseContact(uint64_t key);
  bool PairCanTouch(const ColliderSlot& a, const ColliderSlot& b) const;

  void SimulateBodies(float dt);
  void UpdateMass(BodySlot& b);
  void WriteBack(int32_t bodyIndex);
  void GatherBodyContacts(int32_t bodyIndex, float dt);
  void ResolveCharacter(CharacterSlot& ch, Vector3& position, bool& grounded, bool& hitSides);
};

}  // namespace bf
