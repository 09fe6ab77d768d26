/*
 * Checks the camera rig that trails the player: its smoothed motion, the choice between the normal
 * and third-person poses, the close-up and the trip to the base. Build wires a player, a button
 * and a rig with the camera inside it; the tests then change the stored setting, raise the toggle
 * event or call the rig directly, and step the world by a fixed frame time. Camera poses are
 * compared in the rig's local space, so zooming and following can be judged apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/EventsController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"
#include "platform/ui/button.h"
#include "player/FollowTarget.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using test::kFrame;
const Vector3 kNormalPos{0, 12, -10};
const Vector3 kThirdPersonPos{0, 5, -6};
const Vector3 kCloseUp{0, 8, -5};
const Vector3 kCloseUpTPS{0, 3, -3};

void ExpectNear(const Vector3& a, const Vector3& b, float tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

class FollowTargetTest : public test::WorldFixture {
 protected:
  // The rig at the origin with the camera inside it in the normal pose, following a player.
  FollowTarget* Build() {
    player = world.CreateObject("Player");
    button = world.CreateObject("ZoomToggle")->AddComponent<Button>();
    // Rig and camera stay detached until the fields below are set, so the component enters play at
    // Spawn with its target, camera and button in place.
    GameObject* rig = world.CreateDetached("CameraRig");
    GameObject* camGo = world.CreateDetached("Main Camera", rig);
    camGo->tag = "MainCamera";
    camGo->transform()->SetLocalPosition(kNormalPos);
    camGo->transform()->SetLocalEulerAngles({42, 0, 0});
    cam = camGo->AddComponent<Camera>();
    auto* f = rig->AddComponent<FollowTarget>();
    f->target = player;
    f->mainCamera = cam;
    f->zoomToggleButton = button;
    f->cameraPosition = kThirdPersonPos;
    f->zoomCameraPos = kCloseUp;
    f->zoomCameraPosTPS = kCloseUpTPS;
    world.Spawn(rig);
    return f;
  }
  void Run(float seconds) {
    // Rounded, not cut: 0.35 s at 1/60 s is 21 frames, and a quotient a hair below 21 would
    // otherwise lose one.
    for (int i = 0, n = static_cast<int>(std::lround(seconds / kFrame)); i < n; ++i) world.Step(kFrame);
  }
  Vector3 CamPos() const { return cam->transform()->localPosition(); }
  float CamPitch() const { return cam->transform()->localEulerAngles().x; }

  GameObject* player = nullptr;
  Button* button = nullptr;
  Camera* cam = nullptr;
};

TEST_F(FollowTargetTest, FollowKeepsItsVelocityBetweenFramesAndCopiesTheHeight) {
  FollowTarget* f = Build();
  EXPECT_EQ(FollowTarget::Instance, f);
  player->transform()->SetPosition({6, 1.5f, -3});

  // The critically damped step written out, with the velocity carried over.
  const float omega = 2 / 0.2f, x = omega * kFrame;
  const float k = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  Vector3 pos, vel;
  for (int frame = 0; frame < 3; ++frame) {
    world.Step(kFrame);
    const Vector3 goal = player->transform()->position();
    const Vector3 c = pos - goal;
    const Vector3 t = (vel + c * omega) * kFrame;
    vel = (vel - t * omega) * k;
    pos = goal + (c + t) * k;
    ExpectNear(f->transform()->position(), pos, 1e-4f, "rig after a frame");
    ExpectNear(f->vel, vel, 1e-3f, "kept velocity");
  }
  const Vector3 fromRest = Vector3::SmoothStepFromRest(pos, player->transform()->position(), 0.2f, kFrame);
  world.Step(kFrame);
  EXPECT_GT(Vector3::Distance(f->transform()->position(), fromRest), 1e-3f)
      << "a step that forgot the velocity would land elsewhere";
  EXPECT_EQ(f->transform()->rotation(), Quaternion::identity()) << "the rig never turns";
}

TEST_F(FollowTargetTest, AStepThatWouldPassTheTargetStopsOnItWithNoVelocity) {
  FollowTarget* f = Build();
  player->transform()->SetPosition({0.01f, 0, 0});
  // Without the stop, one frame at this speed would carry the rig to about x = 0.71, far beyond a
  // target 0.01 away.
  f->vel = {50, 0, 0};
  world.Step(kFrame);
  EXPECT_EQ(f->transform()->position(), Vector3(0.01f, 0, 0));
  EXPECT_EQ(f->vel, Vector3::zero());
}

TEST_F(FollowTargetTest, TheRigLagsBehindAWalkAndSettlesWithinASecond) {
  FollowTarget* f = Build();
  for (int i = 0; i < 60; ++i) {  // 5 m/s toward +z for a second
    player->transform()->Translate({0, 0, 5 * kFrame});
    world.Step(kFrame);
  }
  // A critically damped follower trails a steady walk by 2 * speed / omega, here 2 * 5 / 10 = 1
  // unit, so the bounds sit half a unit to each side.
  const float lag = player->transform()->position().z - f->transform()->position().z;
  EXPECT_GT(lag, 0.5f);
  EXPECT_LT(lag, 1.5f);
  Run(1.0f);
  EXPECT_LT(Vector3::Distance(f->transform()->position(), player->transform()->position()), 0.02f);

  f->followPlayer = false;
  player->transform()->SetPosition({20, 0, 20});
  Run(0.5f);
  EXPECT_LT(f->transform()->position().x, 1.0f) << "not following: the rig stays";
}

TEST_F(FollowTargetTest, StoredViewAtLoadPicksThePoseWithinThreeTenthsOfASecond) {
  struct Case {
    int stored;
    bool announced;  // the settings switch announces itself before the first frame
    Vector3 pos;
    float pitch;
  } cases[] = {
      {0, false, kNormalPos, 42},
      {0, true, kNormalPos, 42},
      {1, false, kThirdPersonPos, 22},
      {1, true, kThirdPersonPos, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "IsZoomed " << c.stored << (c.announced ? ", announced" : ""));
    NewWorld();
    // Stored before Build, so the rig finds the setting when it starts. The new world keeps the
    // previous case's rig and view out of this one.
    store.SetInt("IsZoomed", c.stored);
    FollowTarget* f = Build();
    if (c.announced) EventsController::RaiseToggleButtonPressed(ToggleType::IsZoomed);
    Run(0.35f);
    EXPECT_EQ(f->tpCamera, c.stored == 1);
    ExpectNear(CamPos(), c.pos, 1e-4f, "camera pose");
    EXPECT_NEAR(CamPitch(), c.pitch, 1e-3f);
  }
}

TEST_F(FollowTargetTest, TheZoomSwitchTurnsTheViewOnlyWhenTheSettingDiffers) {
  struct Case {
    ToggleType toggle;
    int stored;
    bool tpBefore, tpAfter;
    Vector3 pos;
    float pitch;
  } cases[] = {
      {ToggleType::IsZoomed, 1, false, true, kThirdPersonPos, 22},  // switched to third-person
      {ToggleType::IsZoomed, 0, true, false, kNormalPos, 42},       // switched back
      {ToggleType::IsZoomed, 1, true, true, kThirdPersonPos, 22},   // announced, unchanged
      {ToggleType::IsZoomed, 0, false, false, kNormalPos, 42},      // announced, unchanged
      {ToggleType::IsSound, 1, false, false, kNormalPos, 42},       // another switch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << EnumName(c.toggle) << " stored " << c.stored << " tp " << c.tpBefore);
    NewWorld();
    store.SetInt("IsZoomed", c.tpBefore ? 1 : 0);
    FollowTarget* f = Build();
    Run(0.5f);
    store.SetInt("IsZoomed", c.stored);
    // In the last row the store says third-person while a different switch is announced. The view
    // must stay normal, so the rig has to look at which toggle was raised and not just compare the
    // setting.
    EventsController::RaiseToggleButtonPressed(c.toggle);
    Run(0.35f);
    EXPECT_EQ(f->tpCamera, c.tpAfter);
    ExpectNear(CamPos(), c.pos, 1e-4f, "camera pose");
    EXPECT_NEAR(CamPitch(), c.pitch, 1e-3f);
  }
}

TEST_F(FollowTargetTest, ACloseUpComesBackToExactlyWhereItStartedAndLocksTheView) {
  struct Case {
    bool thirdPerson;
    Vector3 closeUp;
    float pitch;
  } cases[] = {{false, kCloseUp, 42}, {true, kCloseUpTPS, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thirdPerson ? "third-person" : "normal");
    NewWorld();
    store.SetInt("IsZoomed", c.thirdPerson ? 1 : 0);
    FollowTarget* f = Build();
    Run(0.5f);
    const Vector3 before = CamPos();

    f->ZoomIn();
    EXPECT_TRUE(f->isZooming);
    EXPECT_FALSE(button->interactable);
    Run(0.3f);
    f->ZoomIn();  // a second request while close in must not forget the way back
    Run(0.7f);
    ExpectNear(CamPos(), c.closeUp, 1e-4f, "close-up");
    EXPECT_NEAR(CamPitch(), c.pitch, 1e-3f) << "zooming never turns the camera";

    // The stored view now disagrees with the current one, so the announcement would normally turn
    // the camera. Both it and the direct ToggleCamera call must be ignored while the close-up
    // lasts.
    store.SetInt("IsZoomed", c.thirdPerson ? 0 : 1);
    EventsController::RaiseToggleButtonPressed(ToggleType::IsZoomed);
    f->ToggleCamera();
    EXPECT_EQ(f->tpCamera, c.thirdPerson) << "no view change during a close-up";

    f->ZoomOut();
    EXPECT_FALSE(f->isZooming);
    EXPECT_TRUE(button->interactable);
    Run(0.6f);
    // Exact equality, unlike the tolerance used for the close-up: the way back must end on the
    // saved position itself, so repeated zooms cannot drift.
    EXPECT_EQ(CamPos(), before);
  }
}

TEST_F(FollowTargetTest, ZoomOutWithoutACloseUpDoesNothing) {
  FollowTarget* f = Build();
  Run(0.1f);
  button->interactable = false;  // whatever else switched it off stays in charge
  // If ZoomOut acted without a ZoomIn before it, the camera would head for this point and miss the
  // pose expected below.
  f->cameraSavePos = {9, 9, 9};
  f->ZoomOut();
  Run(0.6f);
  EXPECT_EQ(CamPos(), kNormalPos);
  EXPECT_FALSE(button->interactable);
  EXPECT_FALSE(f->isZooming);
}

TEST_F(FollowTargetTest, ShowingTheBaseGlidesThereAndFollowsThePlayerAgainLater) {
  FollowTarget* f = Build();
  player->transform()->SetPosition({0, 0, -40});
  f->transform()->SetPosition({0, 0, -40});
  // Checkpoints counted from here: unmoved at 0.15 s, at the base by 1.75 s, still waiting there
  // at 3.15 s, following again by 3.35 s. Both calls come before the first step, so their delays
  // run side by side.
  f->ShowBase({0, 0, 60});
  f->StartBaseFollow();
  Run(0.15f);
  EXPECT_EQ(f->transform()->position(), Vector3(0, 0, -40)) << "held still for the first 0.2 s";
  Run(1.6f);
  ExpectNear(f->transform()->position(), {0, 0, 60}, 1e-3f, "at the base");
  Run(1.4f);
  EXPECT_FALSE(f->followPlayer);
  ExpectNear(f->transform()->position(), {0, 0, 60}, 1e-3f, "waits at the base");
  Run(0.2f);
  EXPECT_TRUE(f->followPlayer);
  Run(2.0f);
  EXPECT_LT(Vector3::Distance(f->transform()->position(), player->transform()->position()), 0.1f);
}

}  // namespace
