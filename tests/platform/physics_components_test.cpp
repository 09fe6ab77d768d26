/*
 * Checks the scene-side physics components: trigger messages reaching components on both objects,
 * a rigid body and a character moving against colliders, and queries that answer with colliders
 * and their game objects. Edits to layers, centres or activity are followed by a few frames before
 * the result is read, since contacts are updated as the world steps.
 */
#include "platform/scene/physics_components.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bf;

namespace {

// Logs the other object's name, so one log on each side of a contact shows that both were told and
// whom they met.
struct ContactLog : Component {
  std::vector<std::string> log;
  void OnTriggerEnter(Collider* other) override { log.push_back("enter " + other->gameObject()->name); }
  void OnTriggerExit(Collider* other) override { log.push_back("exit " + other->gameObject()->name); }
};

class PhysicsComponents : public test::WorldFixture {
 protected:
};

}  // namespace

TEST_F(PhysicsComponents, TriggerContactsReachBothObjectsAndEndOnLayerChangeAndMovedCenter) {
  Physics::IgnoreLayerCollision(0, 10);
  GameObject* zone = world.CreateDetached("Zone");
  auto* box = zone->AddComponent<BoxCollider>();
  box->size = {4, 4, 4};
  box->isTrigger = true;
  auto* zoneLog = zone->AddComponent<ContactLog>();
  world.Spawn(zone);
  GameObject* walker = world.CreateObject("Walker");
  walker->SetLayer(6);
  walker->AddComponent<SphereCollider>();
  auto* walkerLog = walker->AddComponent<ContactLog>();
  Frames(3);
  EXPECT_EQ(zoneLog->log, (std::vector<std::string>{"enter Walker"}));
  EXPECT_EQ(walkerLog->log, (std::vector<std::string>{"enter Zone"}));

  walker->SetLayer(10);  // a layer that no longer meets the zone's
  Frames(3);
  EXPECT_EQ(zoneLog->log.back(), "exit Walker");
  walker->SetLayer(6);
  Frames(3);
  EXPECT_EQ(zoneLog->log.back(), "enter Walker");

  // Only the collider's centre moves; the zone object stays where it is, so the exit has to come
  // from the shape and not from the transform.
  box->SetCenter({0, 1000, 0});  // taken out of play
  Frames(3);
  EXPECT_EQ(zoneLog->log.back(), "exit Walker");
  box->SetCenter({0, 0, 0});
  Frames(3);
  walker->SetActive(false);
  Frames(3);
  EXPECT_EQ(zoneLog->log.back(), "exit Walker");
  // Three enter and exit pairs: ended by the layer, by the centre and by deactivation. A repeated
  // message would raise the count.
  EXPECT_EQ(zoneLog->log.size(), 6u);
}

TEST_F(PhysicsComponents, ABodyFallsToRestAndACharacterWalksAlongAWall) {
  GameObject* rock = world.CreateObject("Piece");
  rock->transform()->SetPosition({0, 5, 0});
  rock->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
  rock->AddComponent<Rigidbody>();
  Frames(240);
  // A 0.5 m cube lying on height 0 has its centre at 0.25.
  EXPECT_NEAR(rock->transform()->position().y, 0.25f, 0.05f) << rock->transform()->position().y;

  GameObject* wall = world.CreateObject("Wall");
  wall->transform()->SetPosition({0, 1, 3});
  wall->AddComponent<BoxCollider>()->SetSize({20, 2, 1});
  GameObject* hero = world.CreateObject("Hero");
  hero->transform()->SetPosition({0, 1, 0});
  auto* mover = hero->AddComponent<CharacterController>();
  // Two seconds at 5 m/s on the diagonal is about 7 m along each axis, so without the wall, whose
  // near face is at z = 2.5, z would end far past it.
  for (int i = 0; i < 120; ++i) {
    mover->SimpleMove(Vector3(1, 0, 1).Normalized() * 5.0f);
    world.Step(1 / 60.0f);
  }
  Vector3 p = hero->transform()->position();
  EXPECT_LT(p.z, 3.0f - 0.5f + 0.05f) << "the wall stops it";
  EXPECT_GT(p.x, 4.0f) << "it slides along the wall";
  EXPECT_TRUE(mover->isGrounded());
}

TEST_F(PhysicsComponents, QueriesAnswerWithCollidersInSweepOrder) {
  for (int i = 0; i < 3; ++i) {
    GameObject* go = world.CreateObject("Enemy" + std::to_string(i));
    go->SetLayer(7);
    // Enemy0 stands at z = 10, Enemy1 at 7 and Enemy2 at 4, so sweep order is the reverse of
    // creation order.
    go->transform()->SetPosition({0, 0, 10.0f - 3.0f * static_cast<float>(i)});
    go->AddComponent<CapsuleCollider>();
  }
  Frames(1);
  std::vector<RaycastHit> hits;
  Physics::BoxCastAll({0, 0, 0}, {2, 2, 2}, Vector3::forward(), Quaternion::identity(), 20, 1u << 7, hits);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].gameObject()->name, "Enemy2");
  EXPECT_EQ(hits[2].gameObject()->name, "Enemy0");
  std::vector<Collider*> near;
  // The sphere reaches z = 5 at most, which touches Enemy2 at 4 and leaves Enemy1 at 7 alone.
  Physics::OverlapSphere({0, 0, 4}, 1.0f, 1u << 7, near);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0]->gameObject()->name, "Enemy2");
}
