// Our box overlaps and box sweeps against Bullet's collision world, on the same field, in one run.
//
// A 200 x 200 field of boxes, capsules and spheres (the mix of bench/physics_bench) goes into our
// PhysicsWorld and into a btCollisionWorld with its dynamic AABB tree. Each round moves every
// collider a little in both (so both broadphases are kept up to date), then runs 1,000 box
// overlaps (ours: OverlapBox; Bullet: contactTest with a box object) and 1,000 box sweeps of 4 m
// (ours: BoxCastAll; Bullet: convexSweepTest collecting every hit). Reports the time per query
// of each, their ratio (ours / Bullet's: below 1 is faster) and the hits each found, which should
// be close (Bullet adds its collision margin to every shape).
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/physics.h"

namespace bf {
namespace {

using Clock = std::chrono::steady_clock;

// Xorshift generator: the same seed gives the same sequence on each run, so fields can be
// repeated. The state must not be zero, because the shifts and xors would then return zero
// forever.
struct Rng {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 100000) / 100000.0f; }
};

constexpr float kField = 200.0f;
constexpr int kQueries = 1000;
constexpr float kSweep = 4.0f;

btVector3 Bt(const Vector3& v) { return {v.x, v.y, v.z}; }
// Both quaternion types take x, y, z, w in that order, so the components pass straight through.
btQuaternion Bt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }

// Every object the box touches, once each.
struct AllContacts : btCollisionWorld::ContactResultCallback {
  std::vector<const btCollisionObject*>* out;
  explicit AllContacts(std::vector<const btCollisionObject*>& o) : out(&o) {}
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    // The query box can arrive as either side of the pair, so b is tried first and a is taken when
    // b is the query itself. This needs query to be set before contactTest runs.
    const btCollisionObject* other = b->getCollisionObject();
    if (other == query) other = a->getCollisionObject();
    // One pair can report several contact points. They arrive one after another, so comparing with
    // the last entry is enough to count each object once.
    if (out->empty() || out->back() != other) out->push_back(other);
    return 0;
  }
  const btCollisionObject* query = nullptr;
};

// Every object along the sweep, not only the nearest.
struct AllSweepHits : btCollisionWorld::ConvexResultCallback {
  std::vector<const btCollisionObject*>* out;
  explicit AllSweepHits(std::vector<const btCollisionObject*>& o) : out(&o) {}
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
    out->push_back(r.m_hitCollisionObject);
    // m_closestHitFraction is left untouched as well, so a near hit does not cut off objects
    // farther along the sweep.
    return 1;  // keep the whole sweep
  }
};

// The same colliders held twice. Index i means the same collider in ids, shapes, position,
// velocity, rotation and btObjects, so these vectors must grow together.
struct Field {
  PhysicsWorld ours;
  std::vector<ColliderId> ids;
  std::vector<PhysicsShape> shapes;
  std::vector<Vector3> position, velocity;
  std::vector<Quaternion> rotation;

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld bullet{&dispatcher, &broadphase, &config};
  // Bullet is handed raw pointers to these, so each lives in its own heap block and keeps its
  // address while the vectors grow.
  std::vector<std::unique_ptr<btCollisionShape>> btShapes;
  std::vector<std::unique_ptr<btCollisionObject>> btObjects;

  std::vector<Vector3> queryCentre;
  std::vector<Quaternion> queryRotation;
  std::vector<Vector3> sweepDirection;
  std::vector<QueryHit> hits;
  std::vector<const btCollisionObject*> btHits;
  // Bullet takes half extents, so this is a 2 x 2 x 2 box. It must match the half vector that both
  // benchmarks pass to our queries.
  btBoxShape queryBox{btVector3(1, 1, 1)};
  btCollisionObject queryObject;

  explicit Field(int count) {
    // The seed depends only on the count, so the overlap and sweep benchmarks start from identical
    // fields at equal sizes.
    Rng rng{0x9e3779b9u ^ static_cast<uint32_t>(count)};
    for (int i = 0; i < count; ++i) {
      ColliderDef d;
      d.pose.position = {rng.Range(-kField / 2, kField / 2), 0.0f, rng.Range(-kField / 2, kField / 2)};
      d.pose.rotation = Quaternion::Euler(0.0f, rng.Range(0, 360), 0.0f);
      std::unique_ptr<btCollisionShape> shape;
      switch (rng.Next() % 3) {
        case 0: {
          // Drawn once into a local so that both engines get the same radius.
          const float r = rng.Range(0.3f, 0.6f);
          d.shape = PhysicsShape::Capsule({0, 1, 0}, r, 2.0f);
          // Our capsule height includes the caps, while Bullet's is the distance between the cap
          // centres. A radius of 0.5 gives 2 - 2 * 0.5 = 1.
          shape = std::make_unique<btCapsuleShape>(r, 2.0f - 2 * r);
          break;
        }
        case 1: {
          const Vector3 size{rng.Range(0.5f, 1.5f), 1, rng.Range(0.5f, 1.5f)};
          d.shape = PhysicsShape::Box({0, 0.5f, 0}, size);
          // Our box takes full sizes and Bullet half extents, so a width of 1.5 becomes 0.75.
          shape = std::make_unique<btBoxShape>(Bt(size * 0.5f));
          break;
        }
        default: {
          const float r = rng.Range(0.3f, 0.8f);
          d.shape = PhysicsShape::Sphere({0, 0.5f, 0}, r);
          shape = std::make_unique<btSphereShape>(r);
          break;
        }
      }
      ids.push_back(ours.CreateCollider(d));
      shapes.push_back(d.shape);
      position.push_back(d.pose.position);
      rotation.push_back(d.pose.rotation);
      velocity.push_back({rng.Range(-5, 5), 0.0f, rng.Range(-5, 5)});
      auto object = std::make_unique<btCollisionObject>();
      object->setCollisionShape(shape.get());
      // BtPose reads position, rotation and shapes at i, so those pushes have to come first.
      object->setWorldTransform(BtPose(i));
      bullet.addCollisionObject(object.get());
      btShapes.push_back(std::move(shape));
      btObjects.push_back(std::move(object));
    }
    for (int q = 0; q < kQueries; ++q) {
      queryCentre.push_back({rng.Range(-kField / 2, kField / 2), 1.0f, rng.Range(-kField / 2, kField / 2)});
      queryRotation.push_back(Quaternion::Euler(0.0f, rng.Range(0, 360), 0.0f));
      // An angle just short of a full turn gives a unit direction in the ground plane, so kSweep
      // is the true length of the sweep.
      const float a = rng.Range(0, 6.2831f);
      sweepDirection.push_back({std::cos(a), 0, std::sin(a)});
    }
    queryObject.setCollisionShape(&queryBox);
    // Room for 256 hits up front keeps vector growth out of the timed loops unless a query finds
    // more.
    hits.reserve(256);
    btHits.reserve(256);
    bullet.updateAabbs();
  }

  // The shape's centre in the world: Bullet places shapes by their centres.
  btTransform BtPose(size_t i) const {
    // The offset is turned with the collider before it is added. Here rotations are about y and
    // offsets lie along y, so a box at ground level simply gets its centre at height 0.5.
    const Vector3 centre = position[i] + rotation[i] * shapes[i].centre;
    return btTransform(Bt(rotation[i]), Bt(centre));
  }
  btTransform BtPose(int i) const { return BtPose(static_cast<size_t>(i)); }

  // Advances each collider by 0.02 s, at most 0.1 m per axis, and writes the same pose to both
  // worlds. The benchmarks call it before starting their clocks, so neither engine's query time
  // includes it.
  void Move() {
    for (size_t i = 0; i < ids.size(); ++i) {
      Vector3& p = position[i];
      Vector3& v = velocity[i];
      p += v * 0.02f;
      // Only the velocity flips; the position is not clamped. At x = 99.95 and speed 5 the
      // collider reaches 100.05, turns round and is back at 99.95 on the next move.
      if (p.x < -kField / 2 || p.x > kField / 2) v.x = -v.x;
      if (p.z < -kField / 2 || p.z > kField / 2) v.z = -v.z;
      ours.SetPosition(ids[i], p);
      btObjects[i]->setWorldTransform(BtPose(i));
    }
    // Setting a transform does not refit Bullet's tree, so without this the queries would search
    // the old bounds.
    bullet.updateAabbs();
  }
};

void Report(benchmark::State& state, double oursSeconds, double btSeconds, long long oursHits, long long btHits,
            long long queries) {
  // Times and hits become averages per query: 0.002 s over 1,000 queries is reported as 2 us.
  const double q = static_cast<double>(queries);
  state.counters["ours_us"] = oursSeconds / q * 1e6;
  state.counters["bullet_us"] = btSeconds / q * 1e6;
  state.counters["ratio"] = oursSeconds / btSeconds;
  state.counters["ours_hits"] = static_cast<double>(oursHits) / q;
  state.counters["bullet_hits"] = static_cast<double>(btHits) / q;
}

// Both engines answer the same queries in each iteration, timed by separate clock readings. The
// benchmark's own time also covers Move and both engines together, so the comparison is in the
// counters.
void BM_BoxOverlapVsBullet(benchmark::State& state) {
  Field f(static_cast<int>(state.range(0)));
  double oursSeconds = 0, btSeconds = 0;
  long long oursHits = 0, btHits = 0, queries = 0;
  const Vector3 half{1, 1, 1};
  for (auto _ : state) {
    f.Move();
    const auto t0 = Clock::now();
    for (int q = 0; q < kQueries; ++q)
      oursHits += f.ours.OverlapBox(f.queryCentre[q], half, f.queryRotation[q], kAllLayers, f.hits);
    const auto t1 = Clock::now();
    for (int q = 0; q < kQueries; ++q) {
      // A single query object, never added to the world, is re-posed for each query.
      f.queryObject.setWorldTransform(btTransform(Bt(f.queryRotation[q]), Bt(f.queryCentre[q])));
      // The callback appends and compares with the last entry, so leftovers from the previous
      // query would corrupt the count. Clearing keeps the capacity.
      f.btHits.clear();
      AllContacts cb(f.btHits);
      cb.query = &f.queryObject;
      f.bullet.contactTest(&f.queryObject, cb);
      btHits += static_cast<long long>(f.btHits.size());
    }
    const auto t2 = Clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    btSeconds += std::chrono::duration<double>(t2 - t1).count();
    queries += kQueries;
  }
  Report(state, oursSeconds, btSeconds, oursHits, btHits, queries);
}
BENCHMARK(BM_BoxOverlapVsBullet)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_BoxSweepVsBullet(benchmark::State& state) {
  Field f(static_cast<int>(state.range(0)));
  double oursSeconds = 0, btSeconds = 0;
  long long oursHits = 0, btHits = 0, queries = 0;
  const Vector3 half{1, 1, 1};
  std::vector<QueryHit> sweep;
  sweep.reserve(256);
  for (auto _ : state) {
    f.Move();
    const auto t0 = Clock::now();
    for (int q = 0; q < kQueries; ++q)
      oursHits +=
          f.ours.BoxCastAll(f.queryCentre[q], half, f.sweepDirection[q], f.queryRotation[q], kSweep, kAllLayers, sweep);
    const auto t1 = Clock::now();
    for (int q = 0; q < kQueries; ++q) {
      const btQuaternion r = Bt(f.queryRotation[q]);
      const btTransform from(r, Bt(f.queryCentre[q]));
      // Bullet wants an end pose where ours takes a direction and a distance. Keeping the same
      // rotation makes it a pure slide: from x = 10 along +x it ends at x = 14.
      const btTransform to(r, Bt(f.queryCentre[q] + f.sweepDirection[q] * kSweep));
      f.btHits.clear();
      AllSweepHits cb(f.btHits);
      f.bullet.convexSweepTest(&f.queryBox, from, to, cb);
      btHits += static_cast<long long>(f.btHits.size());
    }
    const auto t2 = Clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    btSeconds += std::chrono::duration<double>(t2 - t1).count();
    queries += kQueries;
  }
  Report(state, oursSeconds, btSeconds, oursHits, btHits, queries);
}
// The argument is the collider count, read through state.range(0).
BENCHMARK(BM_BoxSweepVsBullet)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bf

BENCHMARK_MAIN();
