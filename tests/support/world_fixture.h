// What most tests of the game stand on: a world made current, an in-memory save store, frames at the
// game's fixed step, and every static the game keeps (the event hub, the static instances, the input)
// put back as a fresh program has it before and after each test. The tests of one folder run in one
// program, so one test's leftovers must never reach the next.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/base/kv_store.h"
#include "platform/scene/world.h"

namespace bf::test {

// One frame of the game's fixed step, as the apps and the console's `step` run it.
inline constexpr float kFrame = 1.0f / 60.0f;

// Empties every list of the event hub and the joystick's, forgets the static instances and the rock
// list, resets the input and the screen size, reseeds the global random with 0, empties the default
// in-memory store and unsets the store and the current world.
void ResetGlobals();

class WorldFixture : public ::testing::Test {
 protected:
  WorldFixture() {
    SetStore(&store);
    World::SetCurrent(&world);
  }
  // Before the world goes: a handler the test subscribed must not hear what the world's teardown
  // raises, since the test's own members are gone by then.
  ~WorldFixture() override { ResetGlobals(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kFrame);
  }
  void Seconds(float s) { Frames(static_cast<int>(std::lround(s / kFrame))); }

  // Drops the world and puts a fresh one in its place, for cases that each need a world of their own;
  // the store stays. Whatever the old world's components left in the statics goes with it.
  void NewWorld() {
    std::destroy_at(&world);
    ResetGlobals();
    // The same storage and type, so `world` (and every World& taken from it) names the new one.
    std::construct_at(&world);
    SetStore(&store);
    World::SetCurrent(&world);
  }

 private:
  // First of the members: resets before the store and the world exist, and again once both are gone.
  struct Reset {
    Reset() { ResetGlobals(); }
    ~Reset() { ResetGlobals(); }
    Reset(const Reset&) = delete;
    Reset& operator=(const Reset&) = delete;
  } reset_;

 protected:
  MemoryKeyValueStore store;
  World world;
};

}  // namespace bf::test
