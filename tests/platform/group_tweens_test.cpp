#include "platform/ui/group_tweens.h"

#include <gtest/gtest.h>

#include "platform/scene/transform_tweens.h"
#include "platform/ui/group.h"
#include "world_fixture.h"

using namespace bf;

using GroupTweens = test::WorldFixture;

// A fade belongs to the group's object: KillTweens on the object stops it, as the settings panel's
// toggle relies on. A group destroyed on its own mid-fade is let go, not written to after it is gone.
TEST_F(GroupTweens, AFadeIsItsObjectsAndLetsGoOfAGroupDestroyedOnItsOwn) {
  GameObject* go = world.CreateObject("Panel");
  auto* group = go->AddComponent<UIGroup>();
  group->alpha = 0;
  DOFade(group, 1, 1.0f);
  Frames(30);
  EXPECT_GT(group->alpha, 0.1f);
  EXPECT_LT(group->alpha, 0.9f);
  EXPECT_EQ(KillTweens(go), 1);
  const float held = group->alpha;
  Frames(40);
  EXPECT_EQ(group->alpha, held);

  DOFade(group, 0, 1.0f);
  Frames(1);
  world.Destroy(group);
  Frames(1);
  auto* next = go->AddComponent<UIGroup>();  // the allocator may well put it where the old one was
  next->alpha = 0.25f;
  Frames(70);
  EXPECT_EQ(next->alpha, 0.25f);
  EXPECT_EQ(world.tweens().ActiveCount(), 0) << "the fade ran out";
}
