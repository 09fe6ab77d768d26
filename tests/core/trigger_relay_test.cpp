/*
 * Checks that trigger contacts on a child object reach a component on its ancestor through
 * SendTriggerEventUpward3D, which delivers them as named messages.
 */
#include <gtest/gtest.h>

#include "core/SendTriggerEventUpward3D.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"
#include "world_fixture.h"

using namespace bf;

namespace {
struct Guard : Component {
  int enters = 0, exits = 0;
  Collider* last = nullptr;
};
using TriggerRelay = test::WorldFixture;
}  // namespace

TEST_F(TriggerRelay, AChildsContactsReachAnAncestorByMessage) {
  // The handlers are registered before the first contact, because the message finds Guard by name.
  // The other side's collider travels in a.object and needs the cast.
  RegisterMessage<Guard>("OnTriggerEnterFromChild", [](Guard& g, const MessageArg& a) {
    ++g.enters;
    g.last = dynamic_cast<Collider*>(a.object);
  });
  RegisterMessage<Guard>("OnTriggerExitFromChild", [](Guard& g, const MessageArg&) { ++g.exits; });
  GameObject* tower = world.CreateDetached("Tower");
  auto* guard = tower->AddComponent<Guard>();
  GameObject* range = world.CreateDetached("Range", tower);
  auto* sphere = range->AddComponent<SphereCollider>();
  sphere->radius = 3;
  sphere->isTrigger = true;
  range->AddComponent<SendTriggerEventUpward3D>();
  world.Spawn(tower);
  GameObject* enemy = world.CreateObject("Enemy");
  enemy->transform()->SetPosition({1, 0, 0});
  auto* body = enemy->AddComponent<CapsuleCollider>();
  // At x = 1 the enemy is inside the radius of 3. Three steps still give one enter, so staying
  // inside does not repeat the message.
  for (int i = 0; i < 3; ++i) world.Step(1 / 60.0f);
  EXPECT_EQ(guard->enters, 1);
  EXPECT_EQ(guard->last, body);
  enemy->transform()->SetPosition({10, 0, 0});
  for (int i = 0; i < 3; ++i) world.Step(1 / 60.0f);
  EXPECT_EQ(guard->exits, 1);
}
