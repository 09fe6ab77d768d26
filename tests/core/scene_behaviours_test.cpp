/*
 * Steps a small world and reads back what the scene components did to transforms, images and
 * events. Where a component acts as soon as it comes alive, the object is built detached, its
 * fields are set, and only then is it spawned. The fade cases go through the shared
 * Fade::Instance, which works on the Image handed to its holder before the spawn. Enable and
 * disable actions are exercised by toggling the object that carries them.
 */
#include <gtest/gtest.h>

#include "core/MirrorTransform.h"
#include "core/MoveTowards.h"
#include "core/RotateAnim.h"
#include "core/ScaleAnim.h"
#include "core/ZRotation.h"
#include "world_fixture.h"

using namespace bf;

using SceneBehaviours = test::WorldFixture;

TEST_F(SceneBehaviours, MoveTowardsLandsOnTargetPlusOffsetWithoutOvershoot) {
  GameObject* player = world.CreateObject("Player");
  player->transform()->SetPosition({1, 0, 0});
  GameObject* piece = world.CreateObject("Piece");
  auto* move = piece->AddComponent<MoveTowards>();
  move->target = player;
  move->offset = {0, 0.8f, 0};
  world.Step(0.1f);  // 2 units allowed, about 1.3 to go
  EXPECT_EQ(piece->transform()->position(), Vector3(1, 0.8f, 0));
  // A second step from the exact target must stay there, not swing past it and back.
  world.Step(0.1f);
  EXPECT_EQ(piece->transform()->position(), Vector3(1, 0.8f, 0));
}

TEST_F(SceneBehaviours, MirrorCopiesOnlyWhenItHasASource) {
  GameObject* source = world.CreateObject("Source");
  source->transform()->SetPositionAndRotation({3, 0, 2}, Quaternion::Euler(0, 90, 0));
  GameObject* mirror = world.CreateObject("Mirror");
  auto* m = mirror->AddComponent<MirrorTransform>();
  mirror->transform()->SetPosition({9, 9, 9});
  // With no source set, this step has to leave the position alone instead of pulling the object to
  // the origin.
  world.Step(1 / 60.0f);
  EXPECT_EQ(mirror->transform()->position(), Vector3(9, 9, 9));
  m->copyFrom = source;
  m->offset = {0, 1, 0};
  m->rotationOffset = {0, 90, 0};
  world.Step(1 / 60.0f);
  EXPECT_EQ(mirror->transform()->position(), Vector3(3, 1, 2));
  // The source's 90 degrees and the 90 degree rotation offset add up to 180; the position offset
  // likewise lifts y from 0 to 1.
  EXPECT_NEAR(mirror->transform()->eulerAngles().y, 180.0f, 1e-3f);
}

TEST_F(SceneBehaviours, ZRotationTurnsAboutZAtItsSpeed) {
  GameObject* go = world.CreateObject("Spinner");
  go->AddComponent<ZRotation>()->rotationSpeed = 90;
  // Sixty frames make one second, so 90 degrees a second gives 90 whatever the frame count, as
  // long as the turn scales with the frame time.
  for (int i = 0; i < 60; ++i) world.Step(1 / 60.0f);
  EXPECT_NEAR(go->transform()->eulerAngles().z, 90.0f, 0.01f);
}

TEST_F(SceneBehaviours, ScaleAnimPopsThenPulsesAndRestartsFromInitScaleWhenReEnabled) {
  GameObject* go = world.CreateDetached("Coin");
  auto* anim = go->AddComponent<ScaleAnim>();
  anim->initScale = 0;
  anim->endScale = 1;
  anim->isLoop = true;
  anim->loopEndScale = 1.5f;
  // The fields are in place before the spawn because the scale is already expected at initScale
  // before a single step has run.
  world.Spawn(go);
  EXPECT_EQ(go->transform()->localScale().x, 0.0f);
  for (int i = 0; i < 30; ++i) world.Step(1 / 60.0f);  // the pop is over; the pulse runs
  // One second in, the scale must be somewhere between endScale and loopEndScale. The check is a
  // range, so it does not depend on the pulse's exact period.
  for (int i = 0; i < 30; ++i) world.Step(1 / 60.0f);
  float mid = go->transform()->localScale().x;
  EXPECT_GT(mid, 1.0f);
  EXPECT_LE(mid, 1.5f);
  go->SetActive(false);
  go->SetActive(true);
  // No step runs between enabling and this check, so the restart has to set the scale at once.
  EXPECT_EQ(go->transform()->localScale().x, 0.0f);
}

TEST_F(SceneBehaviours, RotateAnimSpinsIncrementallyWhenLooping) {
  GameObject* go = world.CreateDetached("Wheel");
  auto* anim = go->AddComponent<RotateAnim>();
  anim->rotateSpeed = {0, 90, 0};
  anim->duration = 0.5f;
  // Linear easing makes a half-finished turn worth half its angle: 90 for the first 0.5 s plus 45
  // for the next 0.25 s gives 135.
  anim->easeType = Ease::Linear;
  anim->isLoop = true;
  world.Spawn(go);
  for (int i = 0; i < 45; ++i) world.Step(1 / 60.0f);  // 0.75 s: one and a half turns of 90
  EXPECT_NEAR(go->transform()->eulerAngles().y, 135.0f, 1.0f);
  go->SetActive(false);
  for (int i = 0; i < 30; ++i) world.Step(1 / 60.0f);
  EXPECT_NEAR(go->transform()->eulerAngles().y, 135.0f, 1.0f) << "disabling stops the spin";
}

#include "core/Fade.h"
#include "core/NotchOffset.h"
#include "platform/scene/camera.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect.h"

// The limit itself counts: 2160 / 1080 is exactly 2 and moves the bar by 90, while one pixel less
// leaves it at 0.
TEST_F(SceneBehaviours, NotchOffsetMovesDownOnlyOnScreensTwiceAsTallAsWide) {
  struct Case {
    int w, h;
    float y;
  } cases[] = {{1080, 2160, -90}, {1080, 2159, 0}};
  for (const Case& c : cases) {
    // The size is set before the spawn, because the offset is expected right after it, with no
    // step in between.
    Screen::SetSize(c.w, c.h);
    GameObject* go = world.CreateDetached("Top bar");
    go->AddComponent<RectTransform>();
    go->AddComponent<NotchOffset>();
    world.Spawn(go);
    EXPECT_EQ(go->GetComponent<RectTransform>()->anchoredPosition().y, c.y) << c.w << "x" << c.h;
  }
  // The size is set through a static call and outlives this case, so it is left at a ratio of
  // 1.78, under the limit, for whatever runs next.
  Screen::SetSize(540, 960);
}

TEST_F(SceneBehaviours, FadeOutHoldsBlackThenClearsAndSwitchesTheCoverOff) {
  GameObject* cover = world.CreateObject("Cover");
  auto* image = cover->AddComponent<Image>();
  GameObject* holder = world.CreateDetached("Fade");
  holder->AddComponent<Fade>()->fade = image;
  world.Spawn(holder);
  EXPECT_EQ(image->color, Color::black());
  Fade::Instance->FadeOut(1.0f);
  // Five frames are 0.083 s, still inside the hold.
  for (int i = 0; i < 5; ++i) world.Step(1 / 60.0f);
  EXPECT_EQ(image->color.a, 1.0f) << "black for the first 0.1 s";
  for (int i = 0; i < 36; ++i) world.Step(1 / 60.0f);  // 0.6 s in: half way
  EXPECT_GT(image->color.a, 0.0f);
  EXPECT_LT(image->color.a, 1.0f);
  EXPECT_TRUE(image->enabled());
  // 81 frames in all are 1.35 s, past the 0.1 s hold and the 1 s fade together. The image is then
  // disabled as well, not just transparent.
  for (int i = 0; i < 40; ++i) world.Step(1 / 60.0f);
  EXPECT_EQ(image->color.a, 0.0f);
  EXPECT_FALSE(image->enabled());
}

#include "core/EnableActions.h"
#include "core/EventsController.h"
#include "core/SyncDisable.h"

TEST_F(SceneBehaviours, EnableAndDisableActionsShowHideAndRaise) {
  GameObject* glow = world.CreateObject("Glow", nullptr, false);
  GameObject* host = world.CreateDetached("Door");
  auto* on = host->AddComponent<EnableActions>();
  on->enableEvent.push_back({glow, SceneActionKind::Show, "", {}});
  // RaiseEvent needs no target object. The event is found by its name, and the text argument "3"
  // reaches the subscriber as the integer 3.
  on->enableEvent.push_back({nullptr, SceneActionKind::RaiseEvent, "OnShowArrowEvent", {"3"}});
  host->AddComponent<SyncDisable>()->disableEvent.push_back({glow, SceneActionKind::Hide, "", {}});
  int arrow = -1;
  EventsController::OnShowArrowEvent.Subscribe(&arrow, 0, [&](int i) { arrow = i; });
  world.Spawn(host);
  EXPECT_TRUE(glow->activeSelf());
  EXPECT_EQ(arrow, 3);
  host->SetActive(false);
  EXPECT_FALSE(glow->activeSelf());
  // The event is static while the handler captures a local variable, so the subscription must not
  // outlive this function.
  EventsController::OnShowArrowEvent.Unsubscribe(&arrow, 0);
}

// The level fades in through an action of its own: the cover lives in the start-up scene, so a
// level loaded on its own (as the tools and tests load it) has none, and the action does nothing.
TEST_F(SceneBehaviours, AFadeActionClearsTheCoverAndDoesNothingWithoutOne) {
  GameObject* lone = world.CreateDetached("LevelFadeIn");
  lone->AddComponent<EnableActions>()->enableEvent.push_back({nullptr, SceneActionKind::FadeOut, "", {"1"}});
  world.Spawn(lone);  // no cover yet: nothing to fade, nothing breaks

  GameObject* cover = world.CreateObject("Cover");
  auto* image = cover->AddComponent<Image>();
  GameObject* holder = world.CreateDetached("Fade");
  holder->AddComponent<Fade>()->fade = image;
  world.Spawn(holder);
  world.Step(1 / 60.0f);
  EXPECT_EQ(image->color, Color::black()) << "the cover starts black";
  // Toggling the object runs its enable action a second time, now that a cover exists.
  lone->SetActive(false);
  lone->SetActive(true);
  // 80 frames are 1.33 s, enough for the 0.1 s hold and the one second passed as text.
  for (int i = 0; i < 80; ++i) world.Step(1 / 60.0f);
  EXPECT_EQ(image->color.a, 0.0f);
  EXPECT_FALSE(image->enabled()) << "cleared over the second given, then switched off";

  auto* back = lone->AddComponent<SyncDisable>();
  back->disableEvent.push_back({nullptr, SceneActionKind::FadeIn, "", {"0.5"}});
  // The fade-in runs inside this call: the next lines find the image enabled and black without a
  // step.
  lone->SetActive(false);
  EXPECT_TRUE(image->enabled());
  EXPECT_EQ(image->color, Color::black()) << "black at once";
}
