#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

struct Pose {
  Vector3 position;
  Quaternion rotation;
  Vector3 scale;
};

// The world pose walked afresh from the local poses, which the kept pose must match bit for bit.
Pose Walked(const Transform* t) {
  Pose w{t->localPosition(), t->localRotation(), t->localScale()};
  for (const Transform* a = t->parent(); a; a = a->parent()) {
    w.position = a->localPosition() + a->localRotation() * Vector3::Scale(a->localScale(), w.position);
    w.rotation = a->localRotation() * w.rotation;
    w.scale = Vector3::Scale(a->localScale(), w.scale);
  }
  return w;
}

void ExpectSame(const Vector3& a, const Vector3& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
}

// Grandparent, parent and child with turns and uneven scales at every level, a second child of
// the parent, and a second root to move things under.
struct Tree {
  Transform *grandparent, *parent, *child, *sibling, *other;
  std::vector<Transform*> all() const { return {grandparent, parent, child, sibling, other}; }
};

class TransformCacheTest : public test::WorldFixture {
 protected:
  Tree Build() {
    auto make = [this](const char* name, Transform* parent, Vector3 p, Vector3 euler, Vector3 s) {
      Transform* t = world.CreateDetached(name, parent ? parent->gameObject() : nullptr)->transform();
      t->SetLocalPosition(p);
      t->SetLocalEulerAngles(euler);
      t->SetLocalScale(s);
      return t;
    };
    Tree tree;
    tree.grandparent = make("Grandparent", nullptr, {1, 2, 3}, {10, 20, 30}, {2, 1, 0.5f});
    tree.parent = make("Parent", tree.grandparent, {0, 1, 0}, {0, 90, 0}, {1, 3, 1});
    tree.child = make("Child", tree.parent, {1, 0, 2}, {45, 0, 0}, {1, 1, 2});
    tree.sibling = make("Sibling", tree.parent, {-1, 0, 0}, {0, 0, 15}, {1, 1, 1});
    tree.other = make("Other", nullptr, {5, 0, 0}, {0, -30, 0}, {1, 2, 1});
    return tree;
  }
};

}  // namespace

// Every pose is read (and so kept) before the change and read again after it: a kept pose that
// missed the change shows as a difference from the pose walked afresh, and the stamps say which
// transforms the change reached.
TEST_F(TransformCacheTest, KeptWorldPosesFollowEveryChangeAboveThem) {
  enum Who { G, P, C, S, O };
  struct Case {
    const char* what;
    std::function<void(Tree&)> change;
    std::set<int> moved;
  };
  const Case cases[] = {
      {"move the grandparent",
       [](Tree& t) {
         t.grandparent->SetLocalPosition({4, 0, -1});
       },
       {G, P, C, S}},
      {"turn the grandparent in world space",
       [](Tree& t) { t.grandparent->SetRotation(Quaternion::Euler(0, 45, 0)); },
       {G, P, C, S}},
      {"scale the grandparent",
       [](Tree& t) {
         t.grandparent->SetLocalScale({1, 2, 3});
       },
       {G, P, C, S}},
      {"move the parent in world space",
       [](Tree& t) {
         t.parent->SetPosition({0, 0, 1});
       },
       {P, C, S}},
      {"turn the child only",
       [](Tree& t) {
         t.child->Rotate({0, 30, 0});
       },
       {C}},
      {"move the parent under the other root", [](Tree& t) { t.parent->SetParent(t.other); }, {P, C, S}},
      {"move the child under the other root, keeping its local pose",
       [](Tree& t) { t.child->SetParent(t.other, false); },
       {C}},
      {"take the child out to the top", [](Tree& t) { t.child->SetParent(nullptr); }, {C}},
      {"move the grandparent twice, reading the child between",
       [](Tree& t) {
         t.grandparent->SetLocalPosition({0, 5, 0});
         (void)t.child->position();
         t.grandparent->SetLocalPosition({0, 6, 0});
       },
       {G, P, C, S}},
      {"move the parent, read it, then scale the grandparent",
       [](Tree& t) {
         t.parent->SetLocalPosition({2, 2, 2});
         (void)t.parent->rotation();
         t.grandparent->SetLocalScale({3, 3, 1});
       },
       {G, P, C, S}},
      {"write back the pose already there",
       [](Tree& t) {
         t.grandparent->SetLocalPosition(t.grandparent->localPosition());
         t.parent->SetLocalRotation(t.parent->localRotation());
         t.child->SetLocalScale(t.child->localScale());
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree = Build();
    const std::vector<Transform*> all = tree.all();
    std::vector<uint64_t> stamps;
    for (Transform* t : all) {
      (void)t->position();
      stamps.push_back(t->ChainStamp());
    }
    c.change(tree);
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
      const Transform* t = all[static_cast<size_t>(i)];
      SCOPED_TRACE(t->gameObject()->name);
      const Pose want = Walked(t);
      Vector3 p, s;
      Quaternion q;
      t->GetWorldPose(p, q, s);
      ExpectSame(t->position(), want.position);
      ExpectSame(p, want.position);
      ExpectSame(t->lossyScale(), want.scale);
      ExpectSame(s, want.scale);
      EXPECT_TRUE(t->rotation() == want.rotation && q == want.rotation);
      EXPECT_EQ(t->ChainStamp() != stamps[static_cast<size_t>(i)], c.moved.count(i) == 1);
    }
  }
}

// A copy placed under a parent from a world pose: the world sets the copy's parent directly, once
// to work out the local pose and again when the copy joins the tree.
TEST_F(TransformCacheTest, CopiesPlacedUnderAParentReadTheirNewPoses) {
  Tree tree = Build();
  world.Spawn(tree.grandparent->gameObject());
  world.Spawn(tree.other->gameObject());
  (void)tree.child->position();
  GameObject* copy = world.Instantiate(*tree.parent->gameObject(), {3, 0, 0}, Quaternion::Euler(0, 10, 0), tree.other);
  Transform* copiedChild = copy->transform()->Find("Child");
  ASSERT_NE(copiedChild, nullptr);
  EXPECT_NEAR(Vector3::Distance(copy->transform()->position(), {3, 0, 0}), 0, 1e-4f);
  ExpectSame(copiedChild->position(), Walked(copiedChild).position);
  tree.other->SetLocalPosition({9, 9, 9});
  ExpectSame(copiedChild->position(), Walked(copiedChild).position);
}

// A held rotation must leave the same local rotation as setting the world rotation afresh, whatever
// changed between two frames.
TEST_F(TransformCacheTest, AHeldRotationMatchesSettingItAfresh) {
  struct Case {
    const char* what;
    std::function<void(Transform& parent, Transform& t)> between;
    Quaternion second;
  };
  const Quaternion first = Quaternion::Euler(42, 0, 0), other = Quaternion::Euler(30, 60, 0);
  const Case cases[] = {
      {"nothing", [](Transform&, Transform&) {}, first},
      {"the parent turns",
       [](Transform& p, Transform&) {
         p.Rotate({0, 15, 0});
       },
       first},
      {"the parent only moves",
       [](Transform& p, Transform&) {
         p.SetLocalPosition({7, 0, 7});
       },
       first},
      {"something else turns it", [](Transform&, Transform& t) { t.SetLocalRotation(Quaternion::identity()); }, first},
      {"another rotation is asked for", [](Transform&, Transform&) {}, other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree = Build();
    Transform& held = *tree.child;
    Transform& twin = *tree.sibling;  // the same parent, set afresh each time
    HeldRotation turn;
    turn.Apply(held, first);
    twin.SetRotation(first);
    c.between(*tree.parent, held);
    c.between(*tree.parent, twin);
    turn.Apply(held, c.second);
    twin.SetRotation(c.second);
    const Quaternion a = held.localRotation(), b = twin.localRotation();
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w);
  }
}
