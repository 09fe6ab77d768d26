// Colliders, the spatial hash, trigger contacts and queries. Bodies and the character mover live in
// physics_dynamics.cpp.
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/base/assert.h"
#include "platform/physics/internal.h"

namespace bf {

using phys::Aabb;

// ---------------------------------------------------------------------------------------------
// Spatial hash

PhysicsGrid::PhysicsGrid() {
  // Six levels, each with cells four times as wide: 2, 8, 32, 128, 512 and 2048. All are powers of
  // two, so the stored inverses are exact.
  float size = kFinestCell;
  for (int i = 0; i < kLevels; ++i) {
    cellSize[i] = size;
    cellInverse[i] = 1.0f / size;
    size *= 4.0f;
  }
  // The bucket count must stay a power of two, because Bucket reduces a hash with mask instead of
  // a division: 1024 heads give mask 1023.
  heads.assign(1024, -1);
  mask = heads.size() - 1;
}

// Makes room for at least this many slots and never shrinks. Place and Remove index nodes
// directly, so a slot must be covered here before it is first placed; CreateCollider does that as
// its pool grows.
void PhysicsGrid::Reserve(size_t slots) {
  if (nodes.size() < slots) nodes.resize(slots);
  for (auto& m : members) {
    if (m.capacity() < slots) m.reserve(std::max(slots, m.capacity() * 2));
  }
  // At least two buckets a slot keep the chains short. 512 slots still fit the first 1024 heads,
  // while 600 need 1200 and so get 2048.
  if (heads.size() >= slots * 2) return;
  size_t n = heads.size();
  while (n < slots * 2) n *= 2;
  // Every chain is dropped here, so the old prev and next links mean nothing until the loop below
  // rebuilds them. Level, key and memberSlot do not depend on the bucket count and stay as they
  // are.
  heads.assign(n, -1);
  mask = n - 1;
  // Relink every placed node into the larger table.
  for (size_t i = 0; i < nodes.size(); ++i) {
    Node& node = nodes[i];
    if (node.level < 0) continue;
    uint64_t b = Bucket(node.key);
    node.prev = -1;
    node.next = heads[b];
    if (node.next >= 0) nodes[static_cast<size_t>(node.next)].prev = static_cast<int32_t>(i);
    heads[b] = static_cast<int32_t>(i);
  }
}

int64_t PhysicsGrid::Cell(float v, float size) { return CellScaled(v / size); }

// Floor, not truncation, so -0.5 lands in cell -1 and not in cell 0. The result is held within
// plus or minus 524287, which fits the 20 bits Key gives a coordinate. Anything farther out shares
// the edge cell, and queries clamp the same way, so they still find it.
int64_t PhysicsGrid::CellScaled(float scaled) {
  const int64_t lim = (int64_t{1} << (kCoordBits - 1)) - 1;
  float c = std::floor(scaled);
  if (!(c > static_cast<float>(-lim))) return -lim;  // also catches NaN
  if (c > static_cast<float>(lim)) return lim;
  return static_cast<int64_t>(c);
}

// Packs the level into bits 0 to 2, x into 3 to 22, y into 23 to 42 and z into 43 to 62. The bias
// turns the clamped range into 1 to 1048575, so the masks cut nothing off and two different cells
// never get the same key.
uint64_t PhysicsGrid::Key(int level, int64_t x, int64_t y, int64_t z) {
  const int64_t bias = int64_t{1} << (kCoordBits - 1);
  const uint64_t m = (uint64_t{1} << kCoordBits) - 1;
  return static_cast<uint64_t>(level) | (static_cast<uint64_t>(x + bias) & m) << 3 |
         (static_cast<uint64_t>(y + bias) & m) << (3 + kCoordBits) |
         (static_cast<uint64_t>(z + bias) & m) << (3 + 2 * kCoordBits);
}

// The mask keeps just the low bits, while z sits at the top of the key. The shifts bring high bits
// down and the multiplication spreads them upwards. Different keys can still share a bucket, which
// is why the chain walks in the queries compare the whole key.
uint64_t PhysicsGrid::Bucket(uint64_t key) const {
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdull;
  key ^= key >> 33;
  return key & mask;
}

// Moves a collider to the cell of its centre, on the finest level whose half cell covers its
// larger horizontal half extent. With a half extent of 3, cells of 2 reach 1 and are too small,
// cells of 8 reach 4 and fit, so it goes to level 1. Height plays no part.
void PhysicsGrid::Place(int32_t index, const Aabb& box) {
  Vector3 half = (box.max - box.min) * 0.5f;
  Vector3 centre = (box.max + box.min) * 0.5f;
  float h = std::max(half.x, half.z);
  int level = 0;
  while (level < kLevels - 1 && h > cellSize[level] * 0.5f) ++level;
  float size = cellSize[level];
  uint64_t key = Key(level, Cell(centre.x, size), 0, Cell(centre.z, size));
  Node& node = nodes[static_cast<size_t>(index)];
  // Before the early return: a collider that grows in its cell still widens the queries.
  levelHalfExtent[level] = std::max(levelHalfExtent[level], h);
  // The coarsest level takes whatever is left, however large, so half a cell is not a bound there
  // and Query needs the true maximum. Like levelHalfExtent it never shrinks when colliders leave:
  // queries may then look too far, but not too near.
  if (level == kLevels - 1) topHalfExtent = std::max(topHalfExtent, h);
  // Most moves stay within a cell and end here. The grid stores no bounds, so nothing in it goes
  // stale.
  if (node.level == level && node.key == key) return;
  // Unlinks from the old cell, or does nothing for a newcomer, and leaves the node blank for the
  // fields set below.
  Remove(index);
  node.level = static_cast<int8_t>(level);
  node.key = key;
  uint64_t b = Bucket(key);
  node.prev = -1;
  node.next = heads[b];
  if (node.next >= 0) nodes[static_cast<size_t>(node.next)].prev = index;
  heads[b] = index;
  node.memberSlot = static_cast<int32_t>(members[level].size());
  members[level].push_back(index);
}

// Takes a collider out of both its bucket chain and its level's member list. Calling it for one
// that is not in the grid is harmless, and Flush and Place rely on that.
void PhysicsGrid::Remove(int32_t index) {
  Node& node = nodes[static_cast<size_t>(index)];
  if (node.level < 0) return;
  if (node.prev >= 0) {
    nodes[static_cast<size_t>(node.prev)].next = node.next;
  } else {
    // No predecessor means the node is the head of its chain, so the bucket itself has to point
    // past it.
    heads[Bucket(node.key)] = node.next;
  }
  if (node.next >= 0) nodes[static_cast<size_t>(node.next)].prev = node.prev;
  std::vector<int32_t>& list = members[node.level];
  // The last member fills the hole, so removal costs the same at any list length. When the removed
  // collider is itself the last, it is written onto itself and then popped.
  int32_t last = list.back();
  list[static_cast<size_t>(node.memberSlot)] = last;
  nodes[static_cast<size_t>(last)].memberSlot = node.memberSlot;
  list.pop_back();
  // Blanking comes last, since the steps above still read the key, level, links and memberSlot. It
  // also sets level to -1, which is what Contains tests.
  node = Node{};
}

// ---------------------------------------------------------------------------------------------
// Impl: collider bookkeeping

namespace {

// Flush keeps a collider with an infinite or NaN bound out of the grid. It stays alive and its id
// stays valid, but queries and trigger passes skip it until a later pose or shape gives finite
// bounds.
bool Finite(const Aabb& b) {
  return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) && std::isfinite(b.max.x) &&
         std::isfinite(b.max.y) && std::isfinite(b.max.z);
}

}  // namespace

// For changes that can alter the grid: bounds or enabled state. They can alter contacts too, hence
// MarkMoved first. The flag keeps an index from being listed twice before the next Flush.
void PhysicsWorld::Impl::MarkDirty(int32_t index) {
  MarkMoved(index);
  ColliderSlot& c = colliders[static_cast<size_t>(index)];
  if (c.dirty) return;
  c.dirty = true;
  dirty.push_back(index);
}

// Enough by itself when contact rules change but the bounds do not, as with layer, group or
// trigger. The flag, the packed mark and the list must agree; UpdateTriggers clears all three
// together.
void PhysicsWorld::Impl::MarkMoved(int32_t index) {
  ColliderSlot& c = colliders[static_cast<size_t>(index)];
  if (c.moved) return;
  c.moved = true;
  movedMark[static_cast<size_t>(index)] = 1;
  moved.push_back(index);
}

// Brings the world shape and bounds in line with the pose at once; the grid follows at the next
// Flush. If rotation and scale match those the shape was built with, it just shifts the centre and
// end points and keeps the axes, extents and radius.
void PhysicsWorld::Impl::Refresh(int32_t index) {
  ColliderSlot& c = colliders[static_cast<size_t>(index)];
  // Bits, not ==: a zero's sign would change the axes' bits.
  if (c.shaped && std::memcmp(&c.shapedRotation, &c.pose.rotation, sizeof(Quaternion)) == 0 &&
      std::memcmp(&c.shapedScale, &c.pose.scale, sizeof(Vector3)) == 0) {
    phys::WorldShape& w = c.world;
    w.centre = c.pose.position + c.shapedOffset;
    if (w.type == PhysicsShape::Type::Capsule) {
      w.p0 = w.centre - c.shapedSegment;
      w.p1 = w.centre + c.shapedSegment;
    } else {
      w.p0 = w.p1 = w.centre;
    }
  } else {
    // The full build also records the offset and segment that later shifts reuse, so the rotation
    // and scale they belong to are saved with them.
    c.world = phys::MakeWorldShape(c.shape, c.pose, c.shapedOffset, c.shapedSegment);
    c.shapedRotation = c.pose.rotation;
    c.shapedScale = c.pose.scale;
    c.shaped = true;
  }
  c.bounds = phys::BoundsOf(c.world);
  MarkDirty(index);
}

// Settles the listed changes in the grid. A listed slot may have been freed, or freed and reused,
// since it was marked, so its present state decides. Steps and queries both call this first, which
// lets a query see poses pushed since the last step.
void PhysicsWorld::Impl::Flush() {
  for (int32_t index : dirty) {
    ColliderSlot& c = colliders[static_cast<size_t>(index)];
    c.dirty = false;
    if (c.alive && c.enabled && Finite(c.bounds)) {
      grid.Place(index, c.bounds);
    } else {
      grid.Remove(index);
    }
  }
  dirty.clear();
}

// The rules for a trigger contact apart from geometry, asked again when an enter event is about to
// go out. Group 0 means no group, so two colliders of group 0 can still touch.
bool PhysicsWorld::Impl::PairCanTouch(const ColliderSlot& a, const ColliderSlot& b) const {
  return a.alive && b.alive && a.enabled && b.enabled && !a.dying && !b.dying && (a.isTrigger || b.isTrigger) &&
         world->LayersCollide(a.layer, b.layer) && !SameGroup(a, b);
}

// ---------------------------------------------------------------------------------------------
// Trigger contacts

// Pairs with a trigger in it (and a changed collider in it, for onlyMoved), appended unsorted: in
// each strip along z the colliders in the grid sorted by their bounds' low x, each paired with
// those that start before it ends. The pairs and the shape tests are the ones a query around each
// collider would make, the trigger's shape first (the lower index first when both are triggers).
void PhysicsWorld::Impl::SweepPairs(bool onlyMoved) {
  sweep.clear();
  strips.clear();
  const int32_t n = static_cast<int32_t>(colliders.size());
  float lowZ = INFINITY;
  for (int32_t i = 0; i < n; ++i) {
    // Grid membership already implies alive, enabled and finite bounds, provided Flush ran before.
    // The strip arithmetic below depends on the bounds being finite.
    if (!grid.Contains(i)) continue;
    const ColliderSlot& c = colliders[static_cast<size_t>(i)];
    const Aabb& b = c.bounds;
    sweep.push_back({b.min.x, b.max.x, b.min.y, b.max.y, b.min.z, b.max.z, i, c.group, static_cast<uint8_t>(c.layer),
                     c.isTrigger, movedMark[static_cast<size_t>(i)] != 0});
    // Strips count from the lowest z present, so their numbers start at 0 and are not negative.
    lowZ = std::fmin(lowZ, b.min.z);
  }
  constexpr float kStrip = 4.0f;
  constexpr int32_t kMaxStrip = 1 << 20;  // far colliders share the last strip
  auto stripOf = [lowZ](float z) {
    // With strips 4 wide, a z that lies 9.5 above lowZ falls in strip 2. The comparison is made as
    // floats, before the cast, so a huge value cannot overflow the integer.
    const float s = std::floor((z - lowZ) * (1.0f / kStrip));
    return s < static_cast<float>(kMaxStrip) ? static_cast<int32_t>(s) : kMaxStrip;
  };
  // Floats' bits in an order that compares as the floats do (-0 taken as +0).
  auto ordered = [](float f) {
    // memcpy, not std::bit_cast: the web build's library lacks it.
    const float g = f + 0.0f;
    uint32_t u;
    std::memcpy(&u, &g, sizeof u);
    // Negative floats have all bits flipped, so larger magnitudes sort lower; the others get the
    // top bit set and sort above them. For -2, -1 and 1 this gives 0x3fffffff, 0x407fffff and
    // 0xbf800000, in rising order.
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
  };
  for (size_t k = 0; k < sweep.size(); ++k) {
    const SweepEntry& e = sweep[k];
    const uint64_t x = ordered(e.minX);
    // Bounds from 3 to 9 above lowZ produce three items, in strips 0, 1 and 2.
    for (int32_t s = stripOf(e.minZ), last = stripOf(e.maxZ); s <= last; ++s)
      strips.push_back({(static_cast<uint64_t>(s) << 32) | x, e.minX, static_cast<int32_t>(k)});
  }
  // Entries follow the collider order, so ties go by index as they did.
  std::sort(strips.begin(), strips.end(), [](const StripItem& a, const StripItem& b) {
    return a.order != b.order ? a.order < b.order : a.entry < b.entry;
  });
  const size_t count = strips.size();
  sweepItems.resize(count);
  for (size_t k = 0; k < count; ++k) {
    const SweepEntry& e = sweep[static_cast<size_t>(strips[k].entry)];
    sweepItems[k] = {e.minX,
                     e.maxX,
                     e.minY,
                     e.maxY,
                     e.minZ,
                     e.maxZ,
                     e.index,
                     strips[k].strip(),
                     stripOf(e.minZ),
                     e.group,
                     world->LayerCollisionMask(e.layer),
                     e.layer,
                     e.trigger,
                     e.moved};
  }
  const SweepItem* items = sweepItems.data();
  for (size_t k = 0; k < count; ++k) {
    const SweepItem& e = items[k];
    // Items of a strip are sorted by minX, so the first one that starts beyond e.maxX ends the
    // search for e. Passing this condition already proves the overlap in x, so the bounds test
    // below checks y and z alone.
    for (size_t m = k + 1; m < count && items[m].strip == e.strip && items[m].minX <= e.maxX; ++m) {
      const SweepItem& f = items[m];
      if ((!e.trigger && !f.trigger) || (onlyMoved && !e.moved && !f.moved)) continue;
      if (e.minY > f.maxY || e.maxY < f.minY || e.minZ > f.maxZ || e.maxZ < f.minZ) continue;
      // Two entries covering strips 0 to 2 and 1 to 3 meet in both 1 and 2, but count in 1, the
      // larger of their first strips. Without this the same key would be appended twice.
      if (std::max(e.firstStrip, f.firstStrip) != e.strip) continue;  // counted in its first strip
      if (!((e.layerMask >> f.layer) & 1u) || (e.group != 0 && e.group == f.group)) continue;
      const ColliderSlot& a = colliders[static_cast<size_t>(e.index)];
      const ColliderSlot& b = colliders[static_cast<size_t>(f.index)];
      // FindContactsOfMoved chooses the argument order by the same rule, so a pair is tested
      // identically whichever way it was found.
      const bool aFirst = e.trigger && (!f.trigger || e.index < f.index);
      if (!(aFirst ? phys::ShapesOverlap(a.world, b.world) : phys::ShapesOverlap(b.world, a.world))) continue;
      nextContacts.push_back(PairKey(e.index, f.index));
    }
  }
}

// Every trigger's contacts from scratch.
void PhysicsWorld::Impl::FindContactsOfTriggers() {
  SweepPairs(false);
  // UpdateTriggers walks the old and new lists side by side and EraseContact searches by halves,
  // so the keys must be in order.
  std::sort(nextContacts.begin(), nextContacts.end());
}

// The contacts of unchanged pairs carried over, and the changed colliders' own found afresh: a
// query around each when they are few, else one sweep over all that tests only the changed pairs.
void PhysicsWorld::Impl::FindContactsOfMoved() {
  // Filtering keeps the order of contacts, so this first part of nextContacts is already sorted.
  for (uint64_t key : contacts)
    if (!movedMark[static_cast<size_t>(KeyLow(key))] && !movedMark[static_cast<size_t>(KeyHigh(key))])
      nextContacts.push_back(key);
  const size_t kept = nextContacts.size();
  // A quarter of the colliders is the limit: out of 100, 24 moved ones are queried one by one and
  // 25 bring on the sweep.
  if (4 * moved.size() >= static_cast<size_t>(world->colliderCount())) {
    SweepPairs(true);
  } else {
    for (int32_t m : moved) {
      // The list can hold colliders that were disabled or destroyed after being marked; they have
      // no contacts to find.
      if (!grid.Contains(m)) continue;
      const ColliderSlot& c = colliders[static_cast<size_t>(m)];
      // The bounds first: most candidates of a cell are not near enough.
      grid.QueryAnyOrder(c.bounds, [&](int32_t j) {
        const ColliderSlot& o = colliders[static_cast<size_t>(j)];
        if (!c.bounds.Overlaps(o.bounds) || j == m) return;
        if (!c.isTrigger && !o.isTrigger) return;
        // When both have moved, the pair turns up in both queries and is kept from the one around
        // the lower index.
        if (o.moved && j < m) return;  // found from the other side
        if (!world->LayersCollide(c.layer, o.layer) || SameGroup(c, o)) return;
        const bool cFirst = c.isTrigger && (!o.isTrigger || m < j);
        if (!(cFirst ? phys::ShapesOverlap(c.world, o.world) : phys::ShapesOverlap(o.world, c.world))) return;
        nextContacts.push_back(PairKey(m, j));
      });
    }
  }
  // The iterator is taken only now, as the appends above may have moved the buffer.
  const auto middle = nextContacts.begin() + static_cast<std::ptrdiff_t>(kept);
  std::sort(middle, nextContacts.end());
  if (kept == 0 || middle == nextContacts.end()) return;
  // Merged through a buffer of our own: std::inplace_merge would allocate one every pass.
  mergeScratch.clear();
  // The two parts share no key: a kept pair has no moved collider in it, a new one has at least
  // one.
  std::merge(nextContacts.begin(), middle, middle, nextContacts.end(), std::back_inserter(mergeScratch));
  nextContacts.swap(mergeScratch);
}

// Finds the present contacts, compares them with those of the last pass and sends the difference
// as exit and enter events. The grid must be flushed first, since it supplies the candidates.
void PhysicsWorld::Impl::UpdateTriggers() {
  // Nothing changed since the last pass (the one before the bodies move, often): the contacts stand.
  if (moved.empty() && !allChanged && resetList.empty()) return;
  nextContacts.clear();
  // Carrying contacts over is valid only while the layer matrix stands; the first pass has nothing
  // to carry over.
  if (allChanged) {
    FindContactsOfTriggers();
  } else {
    FindContactsOfMoved();
  }
  // Cleared before the events go out, so changes made inside a callback are listed for the next
  // pass and not lost.
  for (int32_t index : moved) {
    colliders[static_cast<size_t>(index)].moved = false;
    movedMark[static_cast<size_t>(index)] = 0;
  }
  moved.clear();
  allChanged = false;

  // True for a pair whose collider was switched off since the last pass. If it is back on and
  // still touching, the pair is in both lists and would otherwise look uninterrupted.
  auto reset = [&](uint64_t key) {
    return !resetList.empty() && (colliders[static_cast<size_t>(KeyLow(key))].resetContacts ||
                                  colliders[static_cast<size_t>(KeyHigh(key))].resetContacts);
  };
  events.clear();
  enterEvents.clear();
  size_t a = 0, b = 0;
  // A merge of two sorted lists. With old keys 3, 5, 8 and new keys 5, 9, it yields exits for 3
  // and 8 and an enter for 9, while 5 simply continues unless it is reset, which gives it an exit
  // and an enter.
  while (a < contacts.size() || b < nextContacts.size()) {
    if (b == nextContacts.size() || (a < contacts.size() && contacts[a] < nextContacts[b])) {
      events.push_back({contacts[a++], false, false});
    } else if (a == contacts.size() || nextContacts[b] < contacts[a]) {
      enterEvents.push_back({nextContacts[b++], true, false});
    } else {
      if (reset(contacts[a])) {
        events.push_back({contacts[a], false, false});
        enterEvents.push_back({contacts[a], true, false});
      }
      ++a;
      ++b;
    }
  }
  for (int32_t index : resetList) colliders[static_cast<size_t>(index)].resetContacts = false;
  resetList.clear();
  // The new list takes effect before any callback runs, because DestroyCollider and EraseContact
  // edit contacts during the dispatch.
  contacts.swap(nextContacts);
  // All exits go out before the first enter, both in key order, so the sequence does not depend on
  // how the pairs were found.
  events.insert(events.end(), enterEvents.begin(), enterEvents.end());
  DispatchEvents();
}

// The lower slot index is the first side, whether or not it is the trigger. Ids and user data are
// read from the slots now, so this has to run before either slot is freed.
TriggerEvent PhysicsWorld::Impl::MakeEvent(uint64_t key) const {
  int32_t lo = KeyLow(key), hi = KeyHigh(key);
  const ColliderSlot& a = colliders[static_cast<size_t>(lo)];
  const ColliderSlot& b = colliders[static_cast<size_t>(hi)];
  return {IdOf(lo), IdOf(hi), a.user, b.user, a.userTag, b.userTag};
}

void PhysicsWorld::Impl::EraseContact(uint64_t key) {
  auto it = std::lower_bound(contacts.begin(), contacts.end(), key);
  if (it != contacts.end() && *it == key) contacts.erase(it);
}

// Callbacks may destroy colliders while this runs. DestroyCollider then looks at the events after
// cursor and marks the ones it settles as done, which is why cursor and dispatching are members
// and why done is checked here.
void PhysicsWorld::Impl::DispatchEvents() {
  dispatching = true;
  TriggerListener* listener = world->listener_;
  for (cursor = 0; cursor < events.size(); ++cursor) {
    ContactEvent e = events[cursor];
    if (e.done) continue;
    events[cursor].done = true;
    if (!e.enter) {
      if (listener) listener->OnTriggerExit(MakeEvent(e.key));
      continue;
    }
    // An earlier callback of this step may have switched one side off (a projectile stops at its
    // first hit): such a pair never started.
    const ColliderSlot& a = colliders[static_cast<size_t>(KeyLow(e.key))];
    const ColliderSlot& b = colliders[static_cast<size_t>(KeyHigh(e.key))];
    if (!PairCanTouch(a, b)) {
      // The pair is already in contacts. Left there, it would later produce an exit for an enter
      // that was never sent.
      EraseContact(e.key);
      continue;
    }
    if (listener) listener->OnTriggerEnter(MakeEvent(e.key));
  }
  events.clear();
  cursor = 0;
  dispatching = false;
}

// ---------------------------------------------------------------------------------------------
// PhysicsWorld: time and settings

PhysicsWorld::PhysicsWorld() : impl_(new Impl(this)) {
  for (uint32_t& row : layerMatrix_) row = kAllLayers;
}

PhysicsWorld::~PhysicsWorld() { delete impl_; }

int PhysicsWorld::Advance(float frameSeconds) {
  // Written as negated comparisons so that NaN is refused along with zero and negative values.
  if (!(frameSeconds > 0.0f) || !std::isfinite(frameSeconds) || !(fixedStep_ > 0.0f)) return 0;
  accumulator_ += frameSeconds;
  int steps = 0;
  // A little slack so that 0.02 accumulated from float frames still makes its step.
  const float slack = fixedStep_ * 1e-4f;
  // For a step of 0.02 and a cap of at least two, a frame of 0.05 runs two steps and leaves about
  // 0.01 for the next call.
  while (accumulator_ + slack >= fixedStep_ && steps < maxSteps_) {
    Step();
    accumulator_ -= fixedStep_;
    ++steps;
  }
  if (accumulator_ + slack >= fixedStep_) accumulator_ = 0.0f;  // over the cap: drop the backlog
  // A step taken thanks to the slack can leave the remainder slightly below zero.
  if (accumulator_ < 0.0f) accumulator_ = 0.0f;
  return steps;
}

// Flush has to come before each trigger pass, because the pass takes candidates from the grid. A
// pair that touches before the bodies move and is apart afterwards gets its enter and its exit
// within one step.
void PhysicsWorld::Step() {
  impl_->Flush();
  // Contacts are found where owners put things before the bodies move as well: a fast projectile
  // spawned inside its target would otherwise be carried out of it before the only test.
  impl_->UpdateTriggers();
  impl_->SimulateBodies(fixedStep_);
  impl_->Flush();
  impl_->UpdateTriggers();
}

void PhysicsWorld::SetLayerCollision(int layerA, int layerB, bool collide) {
  // Contacts carried over were judged by the old matrix, so the next pass starts from scratch.
  impl_->allChanged = true;
  int a = layerA & 31, b = layerB & 31;
  if (collide) {
    // Both rows are set, since the sweep asks the mask of one side only. Layers wrap at 32, so 33
    // means layer 1.
    layerMatrix_[a] |= 1u << b;
    layerMatrix_[b] |= 1u << a;
  } else {
    layerMatrix_[a] &= ~(1u << b);
    layerMatrix_[b] &= ~(1u << a);
  }
}

// ---------------------------------------------------------------------------------------------
// Colliders

ColliderId PhysicsWorld::CreateCollider(const ColliderDef& def) {
  Impl& w = *impl_;
  int32_t index;
  // Freed slots are reused first, the latest freed one leading. Otherwise the pool grows, and
  // everything that runs parallel to it or is sized by it grows along, here and not in the middle
  // of a step.
  if (w.freeCollider >= 0) {
    index = w.freeCollider;
    w.freeCollider = w.colliders[static_cast<size_t>(index)].nextFree;
  } else {
    index = static_cast<int32_t>(w.colliders.size());
    w.colliders.emplace_back();
    size_t cap = w.colliders.capacity();
    if (w.movedMark.capacity() < cap) w.movedMark.reserve(cap);
    w.movedMark.push_back(0);
    w.grid.Reserve(cap);
    if (w.dirty.capacity() < cap) w.dirty.reserve(cap);
    if (w.sweep.capacity() < cap) w.sweep.reserve(cap);
    // Twice the colliders, as bounds that cross a strip border take more than one item.
    if (w.strips.capacity() < cap * 2) w.strips.reserve(cap * 2);
    if (w.sweepItems.capacity() < cap * 2) w.sweepItems.reserve(cap * 2);
    if (w.resetList.capacity() < cap) w.resetList.reserve(cap);
    // Contact lists sized for a crowded field up front, so a busier step later does not allocate.
    size_t pairs = std::max<size_t>(256, cap * 2);
    for (auto* v : {&w.contacts, &w.nextContacts, &w.mergeScratch, &w.exitScratch}) {
      if (v->capacity() < pairs) v->reserve(pairs);
    }
    for (auto* v : {&w.events, &w.enterEvents}) {
      if (v->capacity() < pairs * 2) v->reserve(pairs * 2);
    }
  }
  Impl::ColliderSlot& c = w.colliders[static_cast<size_t>(index)];
  uint32_t generation = c.generation;
  bool listedDirty = c.dirty;  // a freed slot may still wait in the dirty and moved lists
  bool listedMoved = c.moved;
  BF_ASSERT(!c.alive && generation != 0, "a collider slot is handed out only while free, with a live generation");
  c = Impl::ColliderSlot{};
  c.generation = generation;
  // Restoring the two flags stops Refresh from listing the index a second time.
  c.dirty = listedDirty;
  c.moved = listedMoved;
  c.alive = true;
  c.shape = def.shape;
  c.pose = def.pose;
  c.enabled = def.enabled;
  c.isTrigger = def.isTrigger;
  c.layer = def.layer & 31;
  c.user = def.user;
  c.userTag = def.userTag;
  c.group = def.group;
  // Builds the shape and bounds and lists the slot; the collider enters the grid at the next
  // Flush.
  w.Refresh(index);
  ++colliderCount_;
  return w.IdOf(index);
}

// Ends the collider's contacts with exit events, then removes its attached body and character, and
// frees the slot last. An unknown or outdated id does nothing.
void PhysicsWorld::DestroyCollider(ColliderId id) {
  Impl& w = *impl_;
  Impl::ColliderSlot* c = w.Get(id);
  if (!c || c->dying) return;
  // Set before any callback, so an exit handler that destroys the same collider again returns at
  // the check above.
  c->dying = true;
  const int32_t index = static_cast<int32_t>(id.index);
  auto involves = [index](uint64_t key) { return Impl::KeyLow(key) == index || Impl::KeyHigh(key) == index; };

  // Exits owed to the collider: pairs pending in a dispatch that is running now, then its current
  // contacts. They go out before the slot is freed, while the owner still exists.
  const size_t base = w.exitScratch.size();
  if (w.dispatching) {
    for (size_t i = w.cursor + 1; i < w.events.size(); ++i) {
      Impl::ContactEvent& e = w.events[i];
      if (e.done || !involves(e.key)) continue;
      e.done = true;
      // An enter not yet announced is withdrawn, and its contact goes with it so the loop over
      // contacts below sends no exit for it. A pending exit is still owed and is sent from here
      // instead.
      if (e.enter) {
        w.EraseContact(e.key);
      } else {
        w.exitScratch.push_back(e.key);
      }
    }
  }
  size_t keep = 0;
  for (size_t i = 0; i < w.contacts.size(); ++i) {
    if (involves(w.contacts[i])) {
      w.exitScratch.push_back(w.contacts[i]);
    } else {
      // Compacting in place keeps the remaining keys sorted.
      w.contacts[keep++] = w.contacts[i];
    }
  }
  w.contacts.resize(keep);
  // Keys hold slot indices, not generations, so a leftover pair would apply to the next collider
  // in this slot.
  w.ignoredPairs.erase(std::remove_if(w.ignoredPairs.begin(), w.ignoredPairs.end(), involves), w.ignoredPairs.end());
  std::sort(w.exitScratch.begin() + static_cast<std::ptrdiff_t>(base), w.exitScratch.end());
  // Walked by index, since nested destroys may reallocate the list.
  for (size_t i = base; i < w.exitScratch.size(); ++i) {
    if (listener_) listener_->OnTriggerExit(w.MakeEvent(w.exitScratch[i]));
  }
  w.exitScratch.resize(base);

  c = &w.colliders[id.index];  // callbacks may have grown the pool
  if (c->body >= 0) {
    Impl::BodySlot& b = w.bodies[static_cast<size_t>(c->body)];
    DestroyBody({static_cast<uint32_t>(c->body), b.generation});
  }
  if (c->character >= 0) {
    Impl::CharacterSlot& ch = w.characters[static_cast<size_t>(c->character)];
    DestroyCharacter({static_cast<uint32_t>(c->character), ch.generation});
  }
  // Fetched anew, as the calls above may have done anything to the pool.
  c = &w.colliders[id.index];
  BF_ASSERT(c->alive && c->generation == id.generation, "exit callbacks never remove the collider being removed");
  w.grid.Remove(index);
  c->alive = false;
  c->dying = false;
  c->user = nullptr;
  // Raising the generation invalidates every id given out for this slot. Generation 0 marks an id
  // as invalid in Get, so a wrap skips to 1.
  ++c->generation;
  if (c->generation == 0) c->generation = 1;
  c->nextFree = w.freeCollider;
  w.freeCollider = index;
  --colliderCount_;
}

bool PhysicsWorld::IsValid(ColliderId id) const { return impl_->Get(id) != nullptr; }

void PhysicsWorld::SetPose(ColliderId id, const PhysicsPose& pose) {
  Impl::ColliderSlot* c = impl_->Get(id);
  if (!c) return;
  // Owners push every collider's pose each step; one that stands still costs nothing. A dynamic
  // body is still woken by every push (it is placed by hand), a kinematic one only when it moves.
  if ((c->body < 0 || impl_->bodies[static_cast<size_t>(c->body)].kinematic) && c->pose.position == pose.position &&
      c->pose.rotation == pose.rotation && c->pose.scale == pose.scale)
    return;
  // Compared before the pose is overwritten. The body's centre of mass is stored scaled, so a new
  // scale calls for UpdateMass.
  bool rescaled = !(c->pose.scale == pose.scale);
  c->pose = pose;
  impl_->Refresh(static_cast<int32_t>(id.index));
  if (c->body >= 0) {
    Impl::BodySlot& b = impl_->bodies[static_cast<size_t>(c->body)];
    // The body keeps its own copy of the pose, which must follow the collider's.
    b.pose = pose;
    if (rescaled) impl_->UpdateMass(b);
    b.sleeping = false;
    b.sleepTimer = 0.0f;
  }
}

void PhysicsWorld::SetPosition(ColliderId id, const Vector3& position) {
  Impl::ColliderSlot* c = impl_->Get(id);
  if (!c) return;
  PhysicsPose p = c->pose;
  p.position = position;
  // Rotation and scale go through unchanged, so Refresh can shift the shape without rebuilding it.
  SetPose(id, p);
}

PhysicsPose PhysicsWorld::GetPose(ColliderId id) const {
  const Impl::ColliderSlot* c = impl_->Get(id);
  return c ? c->pose : PhysicsPose{};
}

void PhysicsWorld::SetShape(ColliderId id, const PhysicsShape& shape) {
  Impl::ColliderSlot* c = impl_->Get(id);
  if (!c) return;
  c->shape = shape;
  // Refresh compares only rotation and scale and would not notice a new shape by itself.
  c->shaped = false;
  impl_->Refresh(static_cast<int32_t>(id.index));
  if (c->body >= 0) impl_->UpdateMass(impl_->bodies[static_cast<size_t>(c->body)]);
}

const PhysicsShape& PhysicsWorld::GetShape(ColliderId id) const {
  // Gives an invalid id something to refer to. For a valid id the reference points into the pool,
  // so it must not be held across CreateCollider, which can move the slots.
  static const PhysicsShape none;
  const Impl::ColliderSlot* c = impl_->Get(id);
  return c ? c->shape : none;
}

void PhysicsWorld::SetEnabled(ColliderId id, bool enabled) {
  Impl::ColliderSlot* c = impl_->Get(id);
  if (!c || c->enabled == enabled) return;
  c->enabled = enabled;
  // Remembers the interruption even if the collider is enabled again before the next pass:
  // contacts that still hold then get an exit followed by an enter.
  if (!enabled && !c->resetContacts) {
    c->resetContacts = true;
    impl_->resetList.push_back(static_cast<int32_t>(id.index));
  }
  impl_->MarkDirty(static_cast<int32_t>(id.index));
}

bool PhysicsWorld::IsEnabled(ColliderId id) const {
  const Impl::ColliderSlot* c = impl_->Get(id);
  return c && c->enabled;
}

void PhysicsWorld::SetTrigger(ColliderId id, bool isTrigger) {
  Impl::ColliderSlot* c = impl_->Get(id);
  if (!c || c->isTrigger == isTrigger) return;
  c->isTrigger = isTrigger;
  // The bounds are the same, so the grid needs no update; only the contacts have to be judged
  // again.
  impl_->MarkMoved(static_cast<int32_t>(id.index));
}

bool PhysicsWorld::IsTrigger(ColliderId id) const {
  const Impl::ColliderSlot* c = impl_->Get(id);
  return c && c->isTrigger;
}

void PhysicsWorld::SetLayer(ColliderId id, int layer) {
  Impl::ColliderSlot* c = impl_->Get(id);
  if (!c || c->layer == (layer & 31)) return;
  c->layer = layer & 31;
  impl_->MarkMoved(static_cast<int32_t>(id.index));
}

int PhysicsWorld::GetLayer(ColliderId id) const {
  const Impl::ColliderSlot* c = impl_->Get(id);
  return c ? c->layer : 0;
}

void PhysicsWorld::SetGroup(ColliderId id, uint32_t group) {
  Impl::ColliderSlot* c = impl_->Get(id);
  if (!c || c->group == group) return;
  c->group = group;
  impl_->MarkMoved(static_cast<int32_t>(id.index));
}

void PhysicsWorld::SetIgnoreCollision(ColliderId a, ColliderId b, bool ignore) {
  Impl& w = *impl_;
  if (!w.Get(a) || !w.Get(b) || a.index == b.index) return;
  // The key is the same for either order of a and b, and inserting at the found position keeps the
  // list sorted for Ignored. Nothing is marked moved, because the trigger passes do not consult
  // this list.
  const uint64_t key = Impl::PairKey(static_cast<int32_t>(a.index), static_cast<int32_t>(b.index));
  auto it = std::lower_bound(w.ignoredPairs.begin(), w.ignoredPairs.end(), key);
  const bool listed = it != w.ignoredPairs.end() && *it == key;
  if (ignore && !listed) w.ignoredPairs.insert(it, key);
  if (!ignore && listed) w.ignoredPairs.erase(it);
}

void PhysicsWorld::SetUser(ColliderId id, void* user, uint32_t userTag) {
  if (Impl::ColliderSlot* c = impl_->Get(id)) {
    // Events read these when they are sent, so a change made in a callback shows in the ones that
    // follow.
    c->user = user;
    c->userTag = userTag;
  }
}

void* PhysicsWorld::GetUser(ColliderId id) const {
  const Impl::ColliderSlot* c = impl_->Get(id);
  return c ? c->user : nullptr;
}

uint32_t PhysicsWorld::GetUserTag(ColliderId id) const {
  const Impl::ColliderSlot* c = impl_->Get(id);
  return c ? c->userTag : 0;
}

void PhysicsWorld::GetBounds(ColliderId id, Vector3& min, Vector3& max) const {
  const Impl::ColliderSlot* c = impl_->Get(id);
  // Refresh computes bounds immediately, so they are current even before a Flush. An invalid id
  // gives two default vectors.
  min = c ? c->bounds.min : Vector3{};
  max = c ? c->bounds.max : Vector3{};
}

// ---------------------------------------------------------------------------------------------
// Queries

namespace {

// Layers are stored masked to 0 to 31, which keeps the shift in range. Disabled colliders need no
// test here, as Flush takes them out of the grid.
bool Accept(const PhysicsWorld::Impl::ColliderSlot& c, uint32_t mask, QueryTriggers triggers) {
  return ((mask >> c.layer) & 1u) && !(c.isTrigger && triggers == QueryTriggers::Ignore);
}

// The grid visits colliders in an order that depends on past moves; sorting makes equal scenes
// give equal results.
void SortByIndex(std::vector<QueryHit>& out) {
  std::sort(out.begin(), out.end(),
            [](const QueryHit& a, const QueryHit& b) { return a.collider.index < b.collider.index; });
}

}  // namespace

int PhysicsWorld::OverlapBox(const Vector3& centre, const Vector3& halfExtents, const Quaternion& rotation,
                             uint32_t mask, std::vector<QueryHit>& out, QueryTriggers triggers) {
  return OverlapShape(phys::MakeBox(centre, halfExtents, rotation), centre, mask, out, triggers);
}

int PhysicsWorld::OverlapSphere(const Vector3& centre, float radius, uint32_t mask, std::vector<QueryHit>& out,
                                QueryTriggers triggers) {
  return OverlapShape(phys::MakeSphere(centre, radius), centre, mask, out, triggers);
}

// Every collider of the mask that the query shape touches, with its point nearest the centre.
int PhysicsWorld::OverlapShape(const phys::WorldShape& q, const Vector3& centre, uint32_t mask,
                               std::vector<QueryHit>& out, QueryTriggers triggers) {
  Impl& w = *impl_;
  w.Flush();
  out.clear();
  Aabb qb = phys::BoundsOf(q);
  w.grid.Query(qb, [&](int32_t j) {
    const Impl::ColliderSlot& c = w.colliders[static_cast<size_t>(j)];
    // Cheapest tests first: the mask, then the bounds, then the exact shapes.
    if (!Accept(c, mask, triggers) || !qb.Overlaps(c.bounds) || !phys::ShapesOverlap(q, c.world)) return;
    QueryHit h;
    h.collider = w.IdOf(j);
    h.user = c.user;
    h.userTag = c.userTag;
    // With the centre inside the collider this is the centre itself, and the distance is 0.
    h.point = phys::ClosestPointOnShape(c.world, centre);
    h.distance = Vector3::Distance(h.point, centre);
    out.push_back(h);
  });
  SortByIndex(out);
  return static_cast<int>(out.size());
}

int PhysicsWorld::BoxCastAll(const Vector3& centre, const Vector3& halfExtents, const Vector3& direction,
                             const Quaternion& rotation, float maxDistance, uint32_t mask, std::vector<QueryHit>& out,
                             QueryTriggers triggers) {
  Impl& w = *impl_;
  w.Flush();
  out.clear();
  float len = direction.Magnitude();
  // A direction too short to normalise becomes a sweep of length 0, which finds what the box
  // touches at the start; the forward vector is just a valid unit vector. The cap on the distance
  // keeps infinity out, since infinity times a zero component would make the swept box NaN.
  Vector3 dir = len > 1e-9f ? direction / len : Vector3::forward();
  float dist = len > 1e-9f && maxDistance > 0.0f ? std::fmin(maxDistance, 1e6f) : 0.0f;
  phys::WorldShape box = phys::MakeBox(centre, halfExtents, rotation);
  Aabb start = phys::BoundsOf(box);
  // Covers the box at both ends and so everywhere between. From -1 to 1 in x, swept 10 along +x,
  // it spans -1 to 11.
  Aabb swept{Vector3::Min(start.min, start.min + dir * dist), Vector3::Max(start.max, start.max + dir * dist)};
  w.grid.Query(swept, [&](int32_t j) {
    const Impl::ColliderSlot& c = w.colliders[static_cast<size_t>(j)];
    if (!Accept(c, mask, triggers) || !swept.Overlaps(c.bounds)) return;
    float t;
    Vector3 normal, point;
    if (!phys::SweepBox(box, dir, dist, c.world, t, normal, point)) return;
    QueryHit h;
    h.collider = w.IdOf(j);
    h.user = c.user;
    h.userTag = c.userTag;
    h.point = point;
    h.normal = normal;
    h.distance = t;
    out.push_back(h);
  });
  // Nearest first, with equal distances ordered by slot index, so the result does not depend on
  // the order of the grid walk.
  std::sort(out.begin(), out.end(), [](const QueryHit& a, const QueryHit& b) {
    return a.distance < b.distance || (a.distance == b.distance && a.collider.index < b.collider.index);
  });
  return static_cast<int>(out.size());
}

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t mask,
                           QueryHit& hit, QueryTriggers triggers) {
  Impl& w = *impl_;
  w.Flush();
  float len = direction.Magnitude();
  // Unlike BoxCastAll, a ray without direction or length finds nothing. Here, as on a miss, hit is
  // left as the caller passed it.
  if (!(len > 1e-9f) || !(maxDistance > 0.0f)) return false;
  Vector3 dir = direction / len;
  float dist = std::fmin(maxDistance, 1e6f);
  Vector3 end = origin + dir * dist;
  Aabb swept{Vector3::Min(origin, end), Vector3::Max(origin, end)};
  bool found = false;
  float best = INFINITY;
  w.grid.Query(swept, [&](int32_t j) {
    const Impl::ColliderSlot& c = w.colliders[static_cast<size_t>(j)];
    if (!Accept(c, mask, triggers) || !swept.Overlaps(c.bounds)) return;
    float t;
    Vector3 normal;
    if (!phys::RayShape(origin, dir, dist, c.world, t, normal)) return;
    // Keeps the nearest hit, and on equal distance the lower slot index. hit is read only once
    // found is set, because before that it holds the caller's data.
    if (found && (t > best || (t == best && static_cast<uint32_t>(j) > hit.collider.index))) return;
    found = true;
    best = t;
    hit.collider = w.IdOf(j);
    hit.user = c.user;
    hit.userTag = c.userTag;
    hit.point = origin + dir * t;
    hit.normal = normal;
    hit.distance = t;
  });
  return found;
}

}  // namespace bf
