// Broken bookkeeping stops a debug or sanitizer build at the place it broke, with the invariant's text.
#include "platform/base/assert.h"

#include <gtest/gtest.h>

#include "platform/scene/world.h"

using namespace bf;

#ifndef NDEBUG
TEST(AssertDeathTest, ChildIndexPastTheChildCountStops) {
  // The threadsafe style runs the test binary again for the death check, so the world is built
  // afresh in the child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  World world;
  GameObject* parent = world.CreateObject("Parent");
  world.CreateObject("Child", parent->transform());
  EXPECT_EQ(parent->transform()->childCount(), 1);
  // With one child, 0 is the only valid index and 1 is the first to fail.
  EXPECT_DEATH(parent->transform()->GetChild(1), "invariant broken: child index within the child count");
}

TEST(AssertDeathTest, FailureNamesFileLineAndCondition) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is a regular expression, hence the escaped parentheses and plus sign.
  EXPECT_DEATH(BF_ASSERT(1 + 1 == 3, "arithmetic holds"),
               "assert_test.cpp:[0-9]+: invariant broken: arithmetic holds \\(1 \\+ 1 == 3\\)");
}
#else
TEST(AssertDeathTest, CompiledAwayInRelease) { BF_ASSERT(false, "never evaluated"); }
#endif
