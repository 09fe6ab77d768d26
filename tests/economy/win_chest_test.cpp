// The win chest against its own animator file: the opening 4 s after the fall, the popup request
// timed from the burst, the close at home; and the hook's cables and the parachute's fold.
#include <gtest/gtest.h>

#include <cmath>

#include "core/EventsController.h"
#include "economy/WinChest.h"
#include "platform/animation/animator_controller.h"
#include "platform/scene/animator_component.h"
#include "platform/scene/particles.h"
#include "platform/scene/render_data.h"
#include "platform/scene/world.h"
#include "player/AnimationEvents.h"
#include "world_fixture.h"

namespace bf {
namespace {

// The file is parsed on the first call and the result kept for the whole run, so the tests share
// one controller. It is const, so no test can alter it for the next one. A failed load is caught
// by the null check at the top of SetUp.
std::shared_ptr<const AnimatorController> ChestController() {
  static AnimatorLoadResult loaded = LoadAnimatorController(BF_SOURCE_DIR "/assets/animators/chest.json");
  return loaded.controller;
}

class WinChestTest : public test::WorldFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(ChestController(), nullptr);
    GameObject* root = world.CreateDetached("WinChest");
    chest = root->AddComponent<WinChest>();
    GameObject* model = world.CreateDetached("Model", root);
    animator = model->AddComponent<Animator>();
    // The animator's controller and the chest's three links are all in place before Spawn, so the
    // chest comes to life fully wired.
    animator->controller = AnimatorRef{"chest", ChestController()};
    model->AddComponent<AnimationEvents>();
    burst = world.CreateDetached("OpenBurst", root)->AddComponent<ParticleSystem>();
    // The burst neither loops nor starts by itself, so a test that sees it playing knows that the
    // chest started it.
    burst->loop = false;
    burst->playOnAwake = false;
    sparkle = world.CreateDetached("Sparkle", root)->AddComponent<ParticleSystem>();
    chest->animator = animator;
    chest->chestOpenParticle = burst;
    chest->chestSparkleParticle = sparkle;
    EventsController::OnRewardCoinPopupEvent.Subscribe(this, 0, [this] { requests.push_back(now); });
    world.Spawn(root);
    // This settling frame goes through Frames, not Run, so it leaves the clock at 0.
    Frames(1);
  }

  // Steps frame by frame, keeping the clock the requests are stamped with.
  void Run(float seconds) {
    // Rounding to the nearest whole number of frames keeps a quotient that lands just under an
    // integer from losing a frame. The clock moves after the step, so a request raised inside a
    // step carries the time at which that step began.
    for (int i = 0, n = static_cast<int>(std::lround(seconds / test::kFrame)); i < n; ++i) {
      world.Step(test::kFrame);
      now += test::kFrame;
    }
  }

  WinChest* chest = nullptr;
  Animator* animator = nullptr;
  ParticleSystem* burst = nullptr;
  ParticleSystem* sparkle = nullptr;
  float now = 0;
  std::vector<float> requests;
};

TEST_F(WinChestTest, OpensFourSecondsAfterTheFallAndItsAnimationAsksForThePopupOnce) {
  burst->duration = 2;
  ASSERT_TRUE(sparkle->isPlaying());
  EventsController::RaiseEnemyTownHallFallEvent();
  // The two runs bracket the opening: 3.95 s is just short of the 4 s delay and 4.05 s just past
  // it.
  Run(3.95f);
  EXPECT_FALSE(chest->isOpened);
  EXPECT_FALSE(animator->GetBool("IsOpen"));
  Run(0.1f);
  EXPECT_TRUE(chest->isOpened);
  EXPECT_TRUE(animator->GetBool("IsOpen"));
  EXPECT_FALSE(sparkle->isEmitting()) << "an open chest does not sparkle";

  // The clip's lid-open moment (0.6 s in) reaches the chest through the relay; the popup comes
  // 1.4 s later with a burst of 2 s.
  EXPECT_FALSE(burst->isPlaying());
  // This brings the clock to about 4.75 s, past the lid event at 4 + 0.6 = 4.6 s. The long run
  // that follows goes well beyond the expected request at 6 s, so a second one would be counted
  // too.
  Run(0.7f);
  EXPECT_TRUE(burst->isPlaying()) << "the lid is open";
  Run(4);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NEAR(requests[0], 4 + 0.6f + 1.4f, 3 * test::kFrame);
}

TEST_F(WinChestTest, ThePopupIsAskedForFromTheBurstsDurationLessTheLeadAndNeverBeforeTheShortWait) {
  struct Case {
    float duration;
    float after;  // seconds from the callback to the request
  };
  // A burst no longer than the lead of 0.8 s waits only the last 0.2 s.
  for (const Case c : {Case{2, 1.4f}, Case{1, 0.4f}, Case{0.8f, 0.2f}, Case{0.5f, 0.2f}, Case{0, 0.2f}}) {
    // The expected waits follow max(duration - 0.8, 0) + 0.2. A burst of 2 s gives 1.2 + 0.2 = 1.4
    // s, and one of 0.5 s gives 0 + 0.2 = 0.2 s.
    SCOPED_TRACE(c.duration);
    requests.clear();
    burst->duration = c.duration;
    const float start = now;
    // Calling the callback directly leaves out the fall delay and the clip, so only the wait after
    // the burst is measured. The extra 0.5 s run lets each case finish before the next one clears
    // the list.
    chest->ChestOpenCallback();
    Run(c.after + 0.5f);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NEAR(requests[0] - start, c.after, 1.5f * test::kFrame);
  }
}

TEST_F(WinChestTest, ReachingHomeClosesTheChestAndSparklesAgain) {
  EventsController::RaiseEnemyTownHallFallEvent();
  // At 4.1 s the chest has opened but the lid event at 4.6 s is still ahead, so the close arrives
  // in the middle of the opening clip.
  Run(4.1f);
  ASSERT_TRUE(chest->isOpened);
  ASSERT_FALSE(sparkle->isEmitting());
  EventsController::RaiseReachHomeEvent();
  // No frame runs between the event and these checks, so the flag, the animator parameter and the
  // sparkle must change inside the raise itself. Only the animator's state needs the frames that
  // follow.
  EXPECT_FALSE(chest->isOpened);
  EXPECT_FALSE(animator->GetBool("IsOpen"));
  EXPECT_TRUE(sparkle->isEmitting());
  Run(0.5f);
  EXPECT_EQ(animator->GetCurrentStateName(0), "Closed");
}

class PropsTest : public test::WorldFixture {};

TEST_F(PropsTest, HookCablesStartTwelveUpAndReachTheHookTwoSecondsAfterTheDelay) {
  GameObject* go = world.CreateDetached("Hook");
  Hook* hook = go->AddComponent<Hook>();
  std::vector<Transform*> wires;
  for (float x : {-0.5f, 0.5f}) {
    GameObject* w = world.CreateDetached("Wire", go);
    // The height of 3 differs from the start height, so the check after Spawn proves that the hook
    // itself moved the wires.
    w->transform()->SetLocalPosition({x, 3, 0.25f});
    hook->wires.push_back(w->AddComponent<LineRenderer>());
    wires.push_back(w->transform());
  }
  world.Spawn(go);
  for (Transform* w : wires) {
    EXPECT_EQ(w->localPosition().y, Hook::kStartHeight);
    EXPECT_EQ(w->localPosition().z, 0.25f) << "only the height changes";
  }
  // With a delay of 1 s and a drop of 2 s, the checks fall at 1 s (still at the top), 2 s (halfway
  // through the drop) and 3.05 s (just after the end). The middle check uses wide bounds, so it
  // does not fix the shape of the motion.
  hook->DropHook(1);
  Seconds(1);
  EXPECT_NEAR(wires[0]->localPosition().y, Hook::kStartHeight, 0.01f) << "nothing moves during the delay";
  Seconds(1);
  EXPECT_GT(wires[0]->localPosition().y, 0.5f);
  EXPECT_LT(wires[0]->localPosition().y, Hook::kStartHeight);
  Seconds(1.05f);
  for (Transform* w : wires) {
    EXPECT_NEAR(w->localPosition().y, 0, 1e-4f);
    EXPECT_NEAR(std::abs(w->localPosition().x), 0.5f, 1e-5f);
  }
}

TEST_F(PropsTest, ParachuteFoldsShrinksAndLeavesItsUnit) {
  GameObject* unit = world.CreateDetached("Unit");
  GameObject* chute = world.CreateDetached("Parachute", unit);
  Parachute* p = chute->AddComponent<Parachute>();
  world.Spawn(unit);
  Frames(1);
  // The Ref reads as null once the object is destroyed, which a raw pointer could not show. For
  // that reason chute is not touched after the last run.
  Ref<GameObject> alive(chute);
  p->DropParachute();
  // At 0.95 s the shrink is over but the fold is not, so the parachute must still hang on its
  // unit. The next 0.2 s, up to 1.15 s, covers the end of the fold.
  Seconds(0.95f);
  EXPECT_NEAR(chute->transform()->localScale().z, 0, 1e-5f) << "the shrink ends first, at 0.9 s";
  EXPECT_NEAR(chute->transform()->localScale().x, 1, 1e-5f);
  EXPECT_EQ(chute->transform()->parent(), unit->transform());
  Seconds(0.2f);
  EXPECT_EQ(alive.get(), nullptr) << "the fold's end detaches and destroys it";
  EXPECT_EQ(unit->transform()->childCount(), 0);
}

}  // namespace
}  // namespace bf
