/*
 * Tests the physics world directly through collider, body and character handles, without scene
 * objects. Trigger tests step the world and compare the text log a listener builds, so the order
 * of events matters as well as their presence. Two of them run large pseudo-random crowds from
 * fixed seeds and check the incremental contact results against a second world or against box
 * queries. The rest cover overlaps and casts, bodies coming to rest, and characters that slide,
 * fall or ignore a chosen collider.
 */
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace bf {
namespace {

// Records trigger changes as "+a,b" / "-a,b" with the colliders' user tags.
struct Recorder : TriggerListener {
  std::vector<std::string> log;
  // Optional hook that runs inside the enter callback, letting a test change the world while
  // events are still being delivered.
  std::function<void(const TriggerEvent&)> onEnter;
  void OnTriggerEnter(const TriggerEvent& e) override {
    // The tests count on A being the collider with the lower index, not the lower tag: tag 7
    // created before tag 5 reads "+7,5".
    log.push_back("+" + std::to_string(e.tagA) + "," + std::to_string(e.tagB));
    if (onEnter) onEnter(e);
  }
  void OnTriggerExit(const TriggerEvent& e) override {
    log.push_back("-" + std::to_string(e.tagA) + "," + std::to_string(e.tagB));
  }
  // Empties the log as it returns it, so each check sees only what happened since the previous
  // Take.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

ColliderDef Def(const PhysicsShape& shape, const Vector3& position, uint32_t tag, bool trigger = false, int layer = 0) {
  ColliderDef d;
  d.shape = shape;
  d.pose.position = position;
  d.userTag = tag;
  d.isTrigger = trigger;
  d.layer = layer;
  return d;
}

using Strings = std::vector<std::string>;

// A trigger volume (tag 1, layer 8) with a soldier-like capsule (tag 2, layer 7) standing in it.
struct ZoneScene {
  PhysicsWorld world;
  Recorder rec;
  ColliderId zone, body;
  ZoneScene() {
    // The world goes on calling this address, so a copied or moved scene would still report to the
    // old one's recorder.
    world.SetTriggerListener(&rec);
    zone = world.CreateCollider(Def(PhysicsShape::Box({}, {4, 2, 4}), {0, 1, 0}, 1, true, 8));
    // The zone covers x from -2 to 2 and the capsule, radius 0.5 at x = 1, stands inside it. At x
    // = 5 it would be 2.5 m clear.
    body = world.CreateCollider(Def(PhysicsShape::Capsule({0, 1, 0}, 0.5f, 2), {1, 0, 0}, 2, false, 7));
    world.Step();
    // Taking the first enter here leaves tests with a contact in force and an empty log.
    EXPECT_EQ(rec.Take(), Strings{"+1,2"});
  }
};

TEST(PhysicsTriggers, EveryWayOfLeavingReportsOneExit) {
  struct Case {
    const char* name;
    std::function<void(ZoneScene&)> leave;
  };
  const Case cases[] = {
      {"layer excluded by the matrix",
       [](ZoneScene& s) {
         // Nothing changes for the pair until the body moves to layer 10, because it still stands
         // on 7 when the rule is set.
         s.world.SetLayerCollision(8, 10, false);
         s.world.SetLayer(s.body, 10);
       }},
      {"centre moved far away",
       [](ZoneScene& s) {
         // The shape's local centre moves while the collider's position stays, so the exit must
         // follow the placed shape.
         s.world.SetShape(s.body, PhysicsShape::Capsule({0, 1000, 0}, 0.5f, 2));
       }},
      {"collider disabled", [](ZoneScene& s) { s.world.SetEnabled(s.body, false); }},
      {"trigger disabled", [](ZoneScene& s) { s.world.SetEnabled(s.zone, false); }},
      {"walked out",
       [](ZoneScene& s) {
         s.world.SetPosition(s.body, {5, 0, 0});
       }},
      {"joined the trigger's group",
       [](ZoneScene& s) {
         // Both carry group 4 before the step, and it is the shared group that ends the contact
         // although the shapes still overlap.
         s.world.SetGroup(s.zone, 4);
         s.world.SetGroup(s.body, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoneScene s;
    c.leave(s);
    EXPECT_TRUE(s.rec.log.empty()) << "changes wait for the fixed step";
    s.world.Step();
    EXPECT_EQ(s.rec.Take(), Strings{"-1,2"});
    // A further step must stay silent: an ended contact is forgotten, not reported again.
    s.world.Step();
    EXPECT_TRUE(s.rec.Take().empty());
  }
}

TEST(PhysicsTriggers, RemovalReportsTheExitAtOnceAndStalesTheHandle) {
  ZoneScene s;
  // Unlike the other ways of leaving, this one reports before any step, so the log is read
  // straight away.
  s.world.DestroyCollider(s.body);
  EXPECT_EQ(s.rec.Take(), Strings{"-1,2"});
  EXPECT_FALSE(s.world.IsValid(s.body));
  ColliderId reused = s.world.CreateCollider(Def(PhysicsShape::Sphere({}, 0.5f), {0, 1, 0}, 3));
  // The slot index is the same but the old handle stays invalid, so a handle carries more than its
  // index and must be compared whole.
  EXPECT_EQ(reused.index, s.body.index);
  EXPECT_FALSE(s.world.IsValid(s.body));
  s.world.SetEnabled(s.body, false);  // a stale handle touches nothing
  EXPECT_TRUE(s.world.IsEnabled(reused));
  s.world.Step();
  EXPECT_EQ(s.rec.Take(), Strings{"+1,3"});
}

TEST(PhysicsTriggers, DisableAndReenableBeforeTheStepRestartsTheContact) {
  ZoneScene s;
  // The shapes overlap again by the time of the step, so comparing only start and end states would
  // report nothing; the interruption itself has to be remembered.
  s.world.SetEnabled(s.body, false);
  s.world.SetEnabled(s.body, true);
  s.world.Step();
  EXPECT_EQ(s.rec.Take(), (Strings{"-1,2", "+1,2"}));
}

TEST(PhysicsTriggers, CallbacksComeSortedAndASwitchedOffProjectileHitsOnce) {
  PhysicsWorld world;
  Recorder rec;
  world.SetTriggerListener(&rec);
  // Three targets created out of order, then a projectile trigger touching all of them.
  ColliderId t3 = world.CreateCollider(Def(PhysicsShape::Box({}, {1, 1, 1}), {0.5f, 0, 0}, 30));
  // Created with tags 30, 10, 20, the targets make index order differ from tag order, so the
  // expected log tells the two apart.
  ColliderId t1 = world.CreateCollider(Def(PhysicsShape::Sphere({}, 0.5f), {-0.5f, 0, 0}, 10));
  ColliderId t2 = world.CreateCollider(Def(PhysicsShape::Capsule({}, 0.3f, 2), {0, 0, 0.5f}, 20));
  (void)t1;
  (void)t2;
  (void)t3;
  ColliderId shot = world.CreateCollider(Def(PhysicsShape::Sphere({}, 0.4f), {0, 0, 0}, 99, true));
  world.Step();
  EXPECT_EQ(rec.Take(), (Strings{"+30,99", "+10,99", "+20,99"}));  // by collider index

  world.SetPosition(shot, {50, 0, 0});
  world.Step();
  EXPECT_EQ(rec.Take(), (Strings{"-30,99", "-10,99", "-20,99"}));

  // The callback disables the shot while enters for tags 10 and 20 are still to come, so delivery
  // has to look at the current state before each one.
  rec.onEnter = [&](const TriggerEvent&) { world.SetEnabled(shot, false); };
  world.SetPosition(shot, {0, 0, 0});
  world.Step();
  // Switched off by its first contact, it leaves that one at once and never meets the others.
  EXPECT_EQ(rec.Take(), (Strings{"+30,99", "-30,99"}));
  rec.onEnter = nullptr;
  // The exit was already given in the previous step, so nothing is left over for this one.
  world.Step();
  EXPECT_EQ(rec.Take(), Strings{});
}

TEST(PhysicsTriggers, AFastProjectileSpawnedInsideItsTargetStillTouchesIt) {
  PhysicsWorld world;
  Recorder rec;
  world.SetTriggerListener(&rec);
  world.CreateCollider(Def(PhysicsShape::Capsule({}, 0.35f, 1.8f), {0, 0.9f, 0}, 7));
  // 40 m/s carries it 0.8 m in one step: out of a 0.35 m body before the step ends.
  ColliderId shot = world.CreateCollider(Def(PhysicsShape::Box({}, {0.1f, 0.1f, 0.3f}), {0, 1, 0.1f}, 5, true));
  BodyDef body;
  body.collider = shot;
  body.useGravity = false;
  body.velocity = {0, 0, 40};
  world.CreateBody(body);
  // After the step the shot is at z = 0.9 with its rear face at 0.75, beyond the capsule's 0.35,
  // so looking at the end position alone would find no contact.
  world.Step();
  Strings log = rec.Take();
  // front() on an empty vector is undefined, hence the assertion. Only the first entry is
  // compared, since an exit may follow within the same step.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "+7,5");
}

TEST(PhysicsTriggers, AStepThatLooksOnlyAroundWhatChangedFindsTheSameContacts) {
  // Two worlds with the same crowd: in one only a few colliders move, switch or change their
  // rules each step (so its passes look around those), in the other every collider is touched
  // too (so every pass starts from scratch). The two must report the same changes in the same order.
  struct Crowd {
    PhysicsWorld world;
    Recorder rec;
    std::vector<ColliderId> ids;
    std::vector<Vector3> at;
  };
  Crowd lean, full;
  uint32_t seed = 12345;
  auto next = [&seed](float lo, float hi) {
    // A fixed seed repeats the same scene on each run. The top 24 bits, which a float holds
    // exactly, are divided by 2 to the 24th to give a fraction below 1.
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 120; ++i) {
    const bool trigger = i % 3 == 0;
    const Vector3 p{next(-12, 12), 0, next(-12, 12)};
    const PhysicsShape shape = i % 2 ? PhysicsShape::Capsule({0, 1, 0}, 0.4f, 2)
                                     : PhysicsShape::Box({0, 1, 0}, {next(0.5f, 3), 2, next(0.5f, 3)});
    // Both worlds create the same colliders in the same order, so indices match and the logs can
    // be compared entry by entry.
    for (Crowd* c : {&lean, &full}) {
      c->ids.push_back(c->world.CreateCollider(Def(shape, p, static_cast<uint32_t>(i), trigger, i % 4)));
      c->at.push_back(p);
    }
  }
  for (Crowd* c : {&lean, &full}) {
    c->world.SetTriggerListener(&c->rec);
    c->world.SetLayerCollision(1, 3, false);
  }
  for (int step = 0; step < 200; ++step) {
    // Every tenth step makes 60 draws over the 120 colliders, the others just 4, so both broad and
    // narrow changes are covered.
    const int moves = step % 10 == 0 ? 60 : 4;
    for (int k = 0; k < moves; ++k) {
      // The bound stays under 120 so that the truncated index is at most 119.
      const size_t i = static_cast<size_t>(next(0, 119.99f));
      const Vector3 d{next(-1, 1), 0, next(-1, 1)};
      // Values 0, 1 and 2 each come up about once in twenty and switch a rule; the rest move the
      // collider.
      const int what = static_cast<int>(next(0, 20));
      for (Crowd* c : {&lean, &full}) {
        // The offset is added even when a rule is switched instead, and reaches the world with
        // that collider's next SetPosition. Both crowds keep the same sum, so they stay in step.
        c->at[i] += d;
        if (what == 0) {
          c->world.SetEnabled(c->ids[i], !c->world.IsEnabled(c->ids[i]));
        } else if (what == 1) {
          c->world.SetLayer(c->ids[i], (c->world.GetLayer(c->ids[i]) + 1) % 4);
        } else if (what == 2) {
          c->world.SetTrigger(c->ids[i], !c->world.IsTrigger(c->ids[i]));
        } else {
          c->world.SetPosition(c->ids[i], c->at[i]);
        }
      }
    }
    // Setting each shape to its present value alters no geometry but counts as a change, which is
    // what forces the full pass in this world alone.
    for (size_t i = 0; i < full.ids.size(); ++i) full.world.SetShape(full.ids[i], full.world.GetShape(full.ids[i]));
    lean.world.Step();
    full.world.Step();
    // Stops at the first difference, because contact sets that have once diverged would go on
    // differing in later steps.
    ASSERT_EQ(lean.rec.Take(), full.rec.Take()) << "step " << step;
  }
}

TEST(PhysicsTriggers, ACrowdsContactsMatchAQueryAroundEveryTrigger) {
  // A battle's worth of boxes and capsules in a small field, thousands of contacts at once: the
  // contacts the enter and exit events add up to must be the pairs a box query around every
  // trigger finds, whether most of the crowd moves in a step or only a few do.
  PhysicsWorld world;
  Recorder rec;
  world.SetTriggerListener(&rec);
  world.SetLayerCollision(1, 3, false);
  uint32_t seed = 777;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  constexpr int kCount = 1500;
  std::vector<ColliderId> ids;
  std::vector<Vector3> at, half;
  for (int i = 0; i < kCount; ++i) {
    const bool trigger = i % 2 == 0;
    const Vector3 p{next(-20, 20), next(0, 0.5f), next(-20, 20)};
    const Vector3 h{next(0.3f, 1.5f), 1, next(0.3f, 1.5f)};
    // Box takes full sizes, hence h * 2; `half` keeps h because OverlapBox takes half sizes.
    // Mixing them up would make query and collider disagree.
    const PhysicsShape shape = trigger ? PhysicsShape::Box({}, h * 2.0f) : PhysicsShape::Capsule({0, 1, 0}, 0.4f, 2);
    ids.push_back(world.CreateCollider(Def(shape, p, static_cast<uint32_t>(i), trigger, i % 4)));
    at.push_back(p);
    half.push_back(h);
  }
  // The contacts now in force, rebuilt purely from events: an enter inserts a pair and an exit
  // erases it.
  std::set<std::pair<int, int>> held;
  std::vector<QueryHit> hits;
  for (int step = 0; step < 40; ++step) {
    const int moves = step % 4 == 3 ? 20 : kCount;
    for (int k = 0; k < moves; ++k) {
      // When the whole crowd moves, each collider is taken once by k; otherwise 20 random picks
      // are made, which may repeat.
      const size_t i = moves == kCount ? static_cast<size_t>(k) : static_cast<size_t>(next(0, kCount - 0.01f));
      at[i] += Vector3{next(-0.6f, 0.6f), 0, next(-0.6f, 0.6f)};
      world.SetPosition(ids[i], at[i]);
    }
    world.Step();
    std::set<std::pair<int, int>> left;  // a pair that stays in touch never leaves and comes back
    for (const std::string& e : rec.Take()) {
      const size_t comma = e.find(',');
      // For "+12,34" the comma is at 3, so substr(1, 2) gives 12 and the rest gives 34. Tags equal
      // creation indices here, which makes the pair lower index first.
      const std::pair<int, int> pair{std::stoi(e.substr(1, comma - 1)), std::stoi(e.substr(comma + 1))};
      if (e[0] == '+') {
        EXPECT_TRUE(held.insert(pair).second) << "step " << step << " enters twice " << e;
        EXPECT_EQ(left.count(pair), 0u) << "step " << step << " leaves and enters again " << e;
      } else {
        EXPECT_EQ(held.erase(pair), 1u) << "step " << step << " exits what it never entered " << e;
        left.insert(pair);
      }
    }
    std::set<std::pair<int, int>> expected;
    for (int i = 0; i < kCount; i += 2) {
      // The mask applies the layer matrix to the query; without it, pairs on layers 1 and 3 would
      // be expected although the world never lets them touch.
      world.OverlapBox(at[static_cast<size_t>(i)], half[static_cast<size_t>(i)], Quaternion::identity(),
                       world.LayerCollisionMask(i % 4), hits);
      for (const QueryHit& h : hits) {
        const int j = static_cast<int>(h.userTag);
        // The query also finds the trigger itself, which is skipped. Two touching triggers find
        // each other from both sides, and ordering the pair folds both finds into one entry.
        if (j != i) expected.insert({std::min(i, j), std::max(i, j)});
      }
    }
    // Keeps the comparison meaningful: two nearly empty sets could agree while testing next to
    // nothing.
    ASSERT_GT(expected.size(), 1000u);
    ASSERT_EQ(held, expected) << "step " << step;
  }
}

TEST(PhysicsTriggers, UprightShapesTouchAsTheSameSceneTurnedOverDoes) {
  // Boxes turned only about the vertical, and upright capsules, take short cuts in the overlap
  // tests. The same scene turned rigidly about a slanted axis takes the general tests: its contacts
  // must agree, with a millimetre of slack either way for pairs that barely touch.
  const Quaternion tilt = Quaternion::AngleAxis(37.0f, Vector3{1, 0.3f, -0.6f}.Normalized());
  struct Item {
    PhysicsShape::Type type;
    Vector3 at, size;
    float yaw, radius, height;
    bool trigger;
  };
  std::vector<Item> items;
  uint32_t seed = 99;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 600; ++i) {
    const int kind = i % 4;
    // Braced values are evaluated left to right, so the draws fall in a fixed order. Of the four
    // kinds only 1, a solid box, is no trigger. The least capsule height, 1.3, exceeds twice the
    // greatest radius, 1.2, so a straight middle part remains.
    Item it{kind < 2    ? PhysicsShape::Type::Box
            : kind == 2 ? PhysicsShape::Type::Capsule
                        : PhysicsShape::Type::Sphere,
            {next(-8, 8), next(-0.5f, 0.5f), next(-8, 8)},
            {next(0.2f, 2.5f), next(0.3f, 2.5f), next(0.2f, 2.5f)},
            next(0, 360),
            next(0.2f, 0.6f),
            next(1.3f, 3),
            kind != 1};
    items.push_back(it);
  }
  // The contacts of the scene, turned by `turn`, every shape grown by `grow` on each side.
  auto contacts = [&](const Quaternion& turn, float grow) {
    PhysicsWorld world;
    Recorder rec;
    world.SetTriggerListener(&rec);
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      // Growing each side by `grow` adds twice that to full sizes and to a capsule's height, but
      // once to a radius.
      PhysicsShape shape =
          it.type == PhysicsShape::Type::Box       ? PhysicsShape::Box({}, it.size + Vector3::one() * (2 * grow))
          : it.type == PhysicsShape::Type::Capsule ? PhysicsShape::Capsule({}, it.radius + grow, it.height + 2 * grow)
                                                   : PhysicsShape::Sphere({}, it.radius + grow);
      ColliderDef def = Def(shape, turn * it.at, static_cast<uint32_t>(i), it.trigger);
      // Yaw is applied first and the scene's turn after it, matching the turned position, so
      // relative placement is the same as in the upright scene.
      def.pose.rotation = turn * Quaternion::AngleAxis(it.yaw, Vector3::up());
      world.CreateCollider(def);
    }
    world.Step();
    // One step from an empty start yields enters, and a set drops their order, leaving just which
    // pairs touch.
    Strings log = rec.Take();
    return std::set<std::string>(log.begin(), log.end());
  };
  const std::set<std::string> upright = contacts(Quaternion::identity(), 0.0f);
  const std::set<std::string> inner = contacts(tilt, -0.001f), outer = contacts(tilt, 0.001f);
  ASSERT_GT(upright.size(), 300u);
  // The upright result must lie between the two: pairs touching when shrunk by a millimetre have
  // to be in it, and its own pairs have to touch when grown by one.
  for (const std::string& c : inner) EXPECT_EQ(upright.count(c), 1u) << "missed " << c;
  for (const std::string& c : upright) EXPECT_EQ(outer.count(c), 1u) << "extra " << c;
}

TEST(PhysicsQueries, OverlapsRespectRotation) {
  PhysicsWorld world;
  // A plank 8 long, turned to run along (1, 0, 1): its bounds cover (2, 0, -2), the plank does not.
  ColliderDef plank = Def(PhysicsShape::Box({}, {8, 1, 0.5f}), {}, 1);
  plank.pose.rotation = Quaternion::Euler(0, -45, 0);
  world.CreateCollider(plank);
  std::vector<QueryHit> hits;
  struct Case {
    const char* name;
    int expected;
    // Returns the number of hits. The queries share one `hits` vector, so its contents belong to
    // whichever ran last.
    std::function<int()> query;
  };
  const Quaternion none = Quaternion::identity();
  const Case cases[] = {
      {"box in the bounds' empty corner", 0,
       [&] {
         return world.OverlapBox({2, 0, -2}, {0.4f, 0.4f, 0.4f}, none, kAllLayers, hits);
       }},
      {"box on the plank", 1,
       [&] {
         return world.OverlapBox({2, 0, 2}, {0.4f, 0.4f, 0.4f}, none, kAllLayers, hits);
       }},
      {"thin box turned across the plank", 1,
       [&] {
         // The centre is about 1.48 m from the plank's middle line. Turned across, the 2 m half
         // length reaches the plank; turned along it, the 0.05 m half width leaves a wide gap.
         return world.OverlapBox({1.5f, 0, -0.6f}, {2, 0.1f, 0.05f}, Quaternion::Euler(0, 45, 0), kAllLayers, hits);
       }},
      {"same thin box turned along beside it", 0,
       [&] {
         return world.OverlapBox({1.5f, 0, -0.6f}, {2, 0.1f, 0.05f}, Quaternion::Euler(0, -45, 0), kAllLayers, hits);
       }},
      {"sphere in the empty corner", 0,
       [&] {
         return world.OverlapSphere({2, 0, -2}, 0.6f, kAllLayers, hits);
       }},
      {"sphere grazing the side", 1,
       [&] {
         // The centre is about 0.42 m from the middle line, or 0.17 m from the plank's side, well
         // within the 0.6 m radius.
         return world.OverlapSphere({1.6f, 0, 1.0f}, 0.6f, kAllLayers, hits);
       }},
      {"wrong layer", 0,
       [&] {
         return world.OverlapBox({2, 0, 2}, {0.4f, 0.4f, 0.4f}, none, 1u << 7, hits);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.query(), c.expected);
  }
}

TEST(PhysicsQueries, TriggersAreReportedUnlessIgnored) {
  PhysicsWorld world;
  world.CreateCollider(Def(PhysicsShape::Box({}, {2, 2, 2}), {}, 1, true));
  std::vector<QueryHit> hits;
  EXPECT_EQ(world.OverlapSphere({}, 1, kAllLayers, hits), 1);
  EXPECT_EQ(world.OverlapSphere({}, 1, kAllLayers, hits, QueryTriggers::Ignore), 0);
}

TEST(PhysicsQueries, AHugeColliderThatGrowsWhereItStandsIsFoundAtItsNewEdge) {
  // Enough ground-sized colliders far apart that queries look up cells instead of walking them all.
  PhysicsWorld world;
  Recorder rec;
  world.SetTriggerListener(&rec);
  for (int k = 1; k <= 8; ++k)
    world.CreateCollider(Def(PhysicsShape::Box({}, {600, 2, 600}), {100000.0f * k, 0, 0}, 10 + k));
  const ColliderId field = world.CreateCollider(Def(PhysicsShape::Box({}, {600, 2, 600}), {}, 1));
  world.Step();
  // The edge moves from 300 m to 5000 m out while the centre stays, so the lookup must notice the
  // larger extent even though the position is unchanged.
  world.SetShape(field, PhysicsShape::Box({}, {10000, 2, 10000}));  // same centre, same cell
  std::vector<QueryHit> hits;
  ASSERT_EQ(world.OverlapSphere({-4000, 0, 0}, 1, kAllLayers, hits), 1);
  EXPECT_EQ(hits[0].userTag, 1u);
  // Also beyond the old edge, but found through the trigger pass, so that pass has to know the new
  // extent too.
  world.CreateCollider(Def(PhysicsShape::Sphere({}, 1), {-4000, 0, 4000}, 2, true));
  world.Step();
  EXPECT_EQ(rec.Take(), Strings{"+1,2"});
}

TEST(PhysicsQueries, BoxCastReportsEveryHitAlongTheSweep) {
  PhysicsWorld world;
  // Along +z from the origin with a 2x2x2 half-size box, up to 20: created out of distance order.
  ColliderId far = world.CreateCollider(Def(PhysicsShape::Capsule({0, 1, 0}, 0.5f, 2), {1, 0, 15}, 15));
  // Its near face is at z = 6, the same as nearB's, so the two tie at distance 4.
  ColliderId nearA = world.CreateCollider(Def(PhysicsShape::Box({}, {1, 1, 1}), {-1, 0, 6.5f}, 5));
  ColliderId start = world.CreateCollider(Def(PhysicsShape::Sphere({}, 0.5f), {0, 0, 1}, 0));
  ColliderId nearB = world.CreateCollider(Def(PhysicsShape::Box({}, {1, 1, 1}), {1.5f, 0, 6.5f}, 5));
  ColliderId mid = world.CreateCollider(Def(PhysicsShape::Sphere({}, 1), {0, 0, 10}, 10));
  // Its nearest side is at x = 5.5, while the swept box reaches only x = 2.
  world.CreateCollider(Def(PhysicsShape::Box({}, {1, 1, 1}), {6, 0, 10}, 0));  // beside the path
  world.CreateCollider(Def(PhysicsShape::Box({}, {1, 1, 1}), {0, 0, 25}, 0));  // past its end
  world.CreateCollider(Def(PhysicsShape::Box({}, {1, 1, 1}), {0, 0, -5}, 0));  // behind it
  std::vector<QueryHit> hits;
  int n = world.BoxCastAll({}, {2, 2, 2}, {0, 0, 1}, Quaternion::identity(), 20, kAllLayers, hits);
  ASSERT_EQ(n, 5);
  std::vector<ColliderId> order;
  for (const QueryHit& h : hits) order.push_back(h.collider);
  // Sorted by distance; for the tie at 4 the collider created first comes first.
  EXPECT_EQ(order, (std::vector<ColliderId>{start, nearA, nearB, mid, far}));
  // The sphere at z = 1 already overlaps the box where the sweep starts, which counts as a hit at
  // distance 0.
  EXPECT_FLOAT_EQ(hits[0].distance, 0.0f);
  EXPECT_NEAR(hits[1].distance, 4.0f, 1e-3f);  // box face at 6 minus the sweep's half size
  EXPECT_FLOAT_EQ(hits[1].distance, hits[2].distance);
  // The sphere's front is at z = 9, less the box's half size of 2. The capsule's is at 14.5,
  // giving 12.5.
  EXPECT_NEAR(hits[3].distance, 7.0f, 1e-3f);
  EXPECT_NEAR(hits[4].distance, 12.5f, 1e-2f);
  EXPECT_NEAR(hits[4].normal.z, -1.0f, 1e-3f);

  QueryHit ray;
  // The ray at x = 0 passes between the boxes, whose sides are at -0.5 and 1, and meets the
  // sphere's front at z = 9, 6 m from its start.
  ASSERT_TRUE(world.Raycast({0, 0, 3}, {0, 0, 1}, 100, kAllLayers, ray));
  EXPECT_EQ(ray.collider, mid);
  EXPECT_NEAR(ray.distance, 6.0f, 1e-4f);
}

// Takes full sizes. The three low bits of i pick the sign on each axis, which covers all eight
// corners, and halving the vector turns sizes into half extents.
float LowestCorner(const PhysicsPose& p, const Vector3& size) {
  float lowest = 1e9f;
  for (int i = 0; i < 8; ++i) {
    Vector3 c{i & 1 ? size.x : -size.x, i & 2 ? size.y : -size.y, i & 4 ? size.z : -size.z};
    lowest = std::min(lowest, (p.position + p.rotation * (c * 0.5f)).y);
  }
  return lowest;
}

TEST(PhysicsBodies, ATumblingBoxComesToRestFlatOnTheGroundAndOnATable) {
  struct Case {
    const char* name;
    bool table;
    float restHeight;
  };
  for (const Case& c : {Case{"ground", false, 0.0f}, Case{"table", true, 1.0f}}) {
    SCOPED_TRACE(c.name);
    PhysicsWorld world;
    // The table's top is at 0.5 + 0.5 = 1, the rest height expected. The ground case creates no
    // collider for the floor: the world itself stops bodies at height 0.
    if (c.table) world.CreateCollider(Def(PhysicsShape::Box({}, {4, 1, 4}), {0, 0.5f, 0}, 0));
    const Vector3 size{0.6f, 0.4f, 0.5f};
    ColliderDef rock = Def(PhysicsShape::Box({}, size), {0, 3, 0}, 1);
    rock.pose.rotation = Quaternion::Euler(30, 10, 20);
    ColliderId rc = world.CreateCollider(rock);
    BodyDef bd;
    bd.collider = rc;
    BodyId body = world.CreateBody(bd);
    world.AddForce(body, {0.8f, 1.5f, 0.5f}, ForceMode::Impulse);
    world.AddTorque(body, {0.1f, 0.05f, -0.08f}, ForceMode::Impulse);
    // Ends early once the body sleeps; the assertion after it tells a settled box from one still
    // moving when the 400 steps ran out.
    for (int i = 0; i < 400 && !world.IsSleeping(body); ++i) world.Step();
    ASSERT_TRUE(world.IsSleeping(body));
    PhysicsPose p = world.GetBodyPose(body);
    EXPECT_NEAR(LowestCorner(p, size), c.restHeight, 0.03f);
    // Flat: one of the box's axes points straight up.
    Vector3 axes[3] = {p.rotation * Vector3::right(), p.rotation * Vector3::up(), p.rotation * Vector3::forward()};
    float best = 0.0f;
    // The y of a unit axis is the cosine of its angle from vertical, so 0.99 allows about 8
    // degrees. The absolute value lets the box rest on any of its six faces.
    for (const Vector3& a : axes) best = std::max(best, std::fabs(a.y));
    EXPECT_GT(best, 0.99f);
    EXPECT_EQ(world.GetPose(rc).position, p.position);  // the collider follows the body
    if (c.table) {
      EXPECT_LT(std::fabs(p.position.x), 2.0f);
    }
  }
}

TEST(PhysicsBodies, KinematicBodiesStayPutUntilReleased) {
  PhysicsWorld world;
  ColliderId rc = world.CreateCollider(Def(PhysicsShape::Sphere({}, 0.5f), {0, 5, 0}, 1));
  BodyDef bd;
  bd.collider = rc;
  bd.isKinematic = true;
  BodyId body = world.CreateBody(bd);
  for (int i = 0; i < 10; ++i) world.Step();
  EXPECT_EQ(world.GetBodyPose(body).position, (Vector3{0, 5, 0}));
  // Only the flag changes: the same body now has to start falling, and ends with its centre one
  // radius above the ground.
  world.SetKinematic(body, false);
  for (int i = 0; i < 200; ++i) world.Step();
  EXPECT_NEAR(world.GetBodyPose(body).position.y, 0.5f, 0.02f);
}

TEST(PhysicsCharacter, SlidesAlongAWallWithoutPassingThrough) {
  PhysicsWorld world;
  // A thin wall along z at x = 3.
  world.CreateCollider(Def(PhysicsShape::Box({}, {0.2f, 3, 40}), {3, 1.5f, 0}, 0));
  ColliderId capsule = world.CreateCollider(Def(PhysicsShape::Capsule({0, 1, 0}, 0.5f, 2), {0, 0, 0}, 6));
  CharacterDef cd;
  cd.collider = capsule;
  CharacterId ch = world.CreateCharacter(cd);
  ASSERT_FALSE(ch.IsNull());
  const float dt = 1.0f / 60.0f;
  CharacterMoveResult r;
  for (float speed : {5.0f, 10.0f}) {
    SCOPED_TRACE(speed);
    // Moving the collider moves the character too, so both speeds start from the same place.
    world.SetPosition(capsule, {0, 0, -10});
    bool sawSides = false;
    for (int i = 0; i < 120; ++i) {
      r = world.SimpleMove(ch, Vector3(1, 0, 1).Normalized() * speed, dt);
      // Gathered over the whole walk, because the opening frames, still short of the wall, have no
      // side contact to report.
      sawSides |= r.hitSides;
      // The wall's face is at x = 2.9, so a 0.5 m radius stops the centre at 2.4; 0.01 is the
      // slack allowed. Checked in each frame, so a brief push into the wall is caught as well.
      ASSERT_LT(r.position.x, 3.0f - 0.1f - 0.5f + 0.01f);
    }
    EXPECT_TRUE(sawSides);
    EXPECT_TRUE(r.isGrounded);
    EXPECT_NEAR(r.position.y, 0.0f, 0.02f);
    // Sliding keeps the along-wall part of the walk.
    EXPECT_GT(r.position.z, -10.0f + 2.0f * speed * 0.7f * 0.9f);
    // Straight at the wall, one big frame: still stopped.
    r = world.Move(ch, {4, 0, 0});
    // The 4 m move would end beyond the 0.2 m wall, so testing only the end position could miss
    // it; the path has to be swept.
    EXPECT_LT(r.position.x, 3.0f - 0.1f - 0.5f + 0.01f);
  }
  EXPECT_EQ(world.GetPose(capsule).position, r.position);
}

TEST(PhysicsCharacter, FallsUntilGrounded) {
  PhysicsWorld world;
  ColliderId capsule = world.CreateCollider(Def(PhysicsShape::Capsule({0, 1, 0}, 0.5f, 2), {0, 3, 0}, 6));
  CharacterDef cd;
  cd.collider = capsule;
  CharacterId ch = world.CreateCharacter(cd);
  // No speed is asked for, so the fall that follows comes from gravity inside SimpleMove, applied
  // anew on each call.
  CharacterMoveResult r = world.SimpleMove(ch, {}, 1.0f / 60.0f);
  EXPECT_FALSE(r.isGrounded);
  for (int i = 0; i < 120; ++i) r = world.SimpleMove(ch, {}, 1.0f / 60.0f);
  EXPECT_TRUE(r.isGrounded);
  EXPECT_NEAR(r.position.y, 0.0f, 0.02f);
}

// A pair told to ignore each other lets the character through; the rule goes with the collider,
// so whatever takes its slot next blocks as usual.
TEST(PhysicsCharacter, IgnoredPairsPassThroughUntilEitherIsDestroyed) {
  PhysicsWorld world;
  ColliderId capsule = world.CreateCollider(Def(PhysicsShape::Capsule({0, 1, 0}, 0.35f, 1.8f), {0, 0, -3}, 6));
  CharacterDef cd;
  cd.collider = capsule;
  CharacterId ch = world.CreateCharacter(cd);
  ColliderId wall = world.CreateCollider(Def(PhysicsShape::Box({}, {10, 3, 0.4f}), {0, 1.5f, 0}, 0));
  auto walk = [&] {
    world.SetPosition(capsule, {0, 0, -3});
    CharacterMoveResult r;
    // 90 frames at 5 m/s is 7.5 m, enough to go from z = -3 to 4.5 if nothing blocks, so a result
    // above 3 means passed and below 0 means stopped.
    for (int i = 0; i < 90; ++i) r = world.SimpleMove(ch, {0, 0, 5}, 1.0f / 60.0f);
    return r.position.z;
  };
  EXPECT_LT(walk(), 0) << "a wall";
  world.SetIgnoreCollision(capsule, wall, true);
  EXPECT_GT(walk(), 3) << "ignored";
  // Named in the opposite order from the call that set the rule, so the pair must be treated as
  // unordered.
  world.SetIgnoreCollision(wall, capsule, false);
  EXPECT_LT(walk(), 0) << "heeded again";
  // The rule is in force again when the wall is destroyed; one left behind for that slot would let
  // the character through the next wall.
  world.SetIgnoreCollision(capsule, wall, true);
  world.DestroyCollider(wall);
  ColliderId next = world.CreateCollider(Def(PhysicsShape::Box({}, {10, 3, 0.4f}), {0, 1.5f, 0}, 0));
  EXPECT_EQ(next.index, wall.index) << "the slot is reused";
  EXPECT_LT(walk(), 0) << "the new wall in the old one's slot";
}

}  // namespace
}  // namespace bf
