/*
 * Checks how a ReturnHomeMarker keeps an icon on its target, or at the edge of a central box with
 * an arrow when the target is out of view. The fixture builds a camera, a target and a small UI,
 * wires the marker and spawns it. A test then changes the target, the camera or the marker's
 * switch, calls world.Step and reads the icon's position back in screen pixels. The expected
 * numbers rest on a 540 by 960 view centred at (270, 480) and a box from 20% to 80% of it: x from
 * 108 to 432, y from 192 to 768.
 */
#include <gtest/gtest.h>

#include "platform/scene/camera.h"
#include "platform/scene/world.h"
#include "platform/ui/ui.h"
#include "ui/ReturnHomeMarker.h"
#include "world_fixture.h"

using namespace bf;

namespace {

using test::kFrame;

class ReturnHomeMarkerTest : public test::WorldFixture {
 protected:
  void SetUp() override {
    GameObject* camGo = world.CreateObject("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform()->SetPosition({0, 10, 0});  // level, looking toward +z
    cam = camGo->AddComponent<Camera>();
    cam->fieldOfView = 60;
    goal = world.CreateObject("Home");

    // The UI is put together detached and spawned last, so the marker already has its icon, arrow
    // and target when it comes to life.
    GameObject* ui = world.CreateDetached("UI");
    ui->AddComponent<Canvas>();
    ui->AddComponent<RectTransform>();
    GameObject* markerGo = world.CreateDetached("HomeMarker", ui);
    markerGo->AddComponent<RectTransform>();
    GameObject* iconGo = world.CreateDetached("Icon", markerGo);
    icon = iconGo->AddComponent<RectTransform>();
    image = iconGo->AddComponent<Image>();
    image->color = {1, 0, 0, 1};
    GameObject* arrowGo = world.CreateDetached("Arrow", iconGo);
    arrow = arrowGo->AddComponent<RectTransform>();
    arrowGo->AddComponent<Image>();
    marker = markerGo->AddComponent<ReturnHomeMarker>();
    marker->homeIcon = icon;
    marker->arrow = arrow;
    marker->target = goal;
    world.Spawn(ui);
  }

  Vector3 IconPos() const { return icon->transform()->position(); }
  // Reads the arrow's own switch, so a hidden icon above it does not change the answer.
  bool ArrowShown() const { return arrow->gameObject()->activeSelf(); }

  Camera* cam = nullptr;
  GameObject* goal = nullptr;
  RectTransform* icon = nullptr;
  RectTransform* arrow = nullptr;
  Image* image = nullptr;
  ReturnHomeMarker* marker = nullptr;
};

TEST_F(ReturnHomeMarkerTest, StartsOnWithItsIconHiddenAndTurnsOnAndOffExplicitly) {
  EXPECT_TRUE(marker->isActive);
  EXPECT_FALSE(icon->gameObject()->activeSelf());
  // The fixture sets neither home nor mainCamera: the marker has found the icon's Image and the
  // tagged camera by itself.
  EXPECT_EQ(marker->home.get(), image);
  EXPECT_EQ(marker->mainCamera.get(), cam);

  // The marker was on already, but its icon was hidden; the explicit call is what brings the icon
  // up.
  marker->SetMarkerTo(true);
  EXPECT_TRUE(icon->gameObject()->activeSelf());
  marker->SetHomeIcon("slot_icon");
  EXPECT_EQ(image->sprite, "slot_icon");

  marker->SetMarkerTo(false);
  EXPECT_FALSE(marker->isActive);
  EXPECT_FALSE(icon->gameObject()->activeSelf());
  marker->SetMarkerTo(true);
  marker->gameObject()->SetActive(false);
  EXPECT_FALSE(marker->isActive) << "a disabled marker is off";
  marker->gameObject()->SetActive(true);
  EXPECT_FALSE(marker->isActive) << "and stays off until turned on";
}

// Icons are drawn from shapes: the icon's children named after sprites are its pictures.
TEST_F(ReturnHomeMarkerTest, AnIconShowsThePictureOfItsSpriteAndLeavesTheArrowAlone) {
  GameObject* house = world.CreateObject("home", icon->transform());
  GameObject* plus = world.CreateObject("build", icon->transform());
  plus->SetActive(false);
  marker->SetMarkerTo(true);
  world.Step(kFrame);
  // The arrow is a child of the icon just like the pictures, so switching pictures by name must
  // skip it. Its state is kept here because either state would be right.
  const bool arrowBefore = ArrowShown();

  marker->SetHomeIcon("build");
  EXPECT_EQ(image->sprite, "build");
  EXPECT_TRUE(plus->activeSelf());
  EXPECT_FALSE(house->activeSelf());
  EXPECT_EQ(ArrowShown(), arrowBefore);
  marker->SetHomeIcon("home");
  EXPECT_TRUE(house->activeSelf());
  EXPECT_FALSE(plus->activeSelf());
}

TEST_F(ReturnHomeMarkerTest, TheIconSitsOnTheTargetOrAtTheEdgeOfTheCentralBox) {
  marker->SetMarkerTo(true);
  struct Case {
    const char* what;
    Vector3 target;
    Vector2 icon;
    bool arrowShown;
    Vector2 arrowUp;
    Color color;
  } cases[] = {
      {"in the middle of the view", {0, 10, 20}, {270, 480}, false, {}, {1, 0, 0, 0.8f}},
      {"inside the box, off centre", {3, 12, 20}, {0, 0}, false, {}, {1, 0, 0, 0.8f}},
      {"far to the right in front", {100, 10, 20}, {432, 480}, true, {1, 0}, Color::white()},
      {"far up and to the left", {-100, 60, 20}, {108, 768}, true, {0, 0}, Color::white()},
      // Behind: the point opposite the target lands on a plane above the camera, at about
      // (-284.26, 757.13), and comes back mirrored; the arrow points right and down, toward it.
      {"30 units behind, to the right", {20, 0, -30}, {432, 202.87f}, true, {0.7909f, -0.6120f}, Color::white()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Back to opaque red before each step, so the colour checked below comes from this case: in
    // view the red stays and alpha drops to 0.8, at the edge it turns white.
    image->color = {1, 0, 0, 1};
    goal->transform()->SetPosition(c.target);
    world.Step(kFrame);
    Vector2 expected = c.icon;
    // For {3, 12, 20} this gives about (394.7, 563.1), inside the box on both axes. For the target
    // behind it gives (-284.26, 757.13), which mirrors to (824.26, 202.87); x is then cut to 432
    // while y fits and stays.
    const Vector3 p = cam->WorldToScreenPoint(c.target);
    if (expected == Vector2{0, 0}) expected = {p.x, p.y};  // inside the box: exactly where it projects
    EXPECT_NEAR(IconPos().x, expected.x, 0.05f);
    EXPECT_NEAR(IconPos().y, expected.y, 0.05f);
    EXPECT_EQ(IconPos().z, 20.0f);
    EXPECT_EQ(ArrowShown(), c.arrowShown);
    EXPECT_EQ(image->color, c.color);
    if (!c.arrowShown) continue;
    Vector2 up = c.arrowUp;
    // Holds for a target in front. For the one behind, the arrow runs the other way, from the
    // projection to the icon: (716.26, -554.26), which normalizes to (0.7909, -0.6120).
    if (up == Vector2{0, 0}) up = (Vector2{p.x, p.y} - expected).Normalized();
    const Vector3 arrowUp = arrow->transform()->up();
    EXPECT_NEAR(arrowUp.x, up.x, 1e-3f);
    EXPECT_NEAR(arrowUp.y, up.y, 1e-3f);
    EXPECT_NEAR(arrowUp.z, 0.0f, 1e-5f);
  }
}

// Nothing is projected again while nothing moved; anything that moves places the icon afresh.
TEST_F(ReturnHomeMarkerTest, TheIconIsPlacedAgainWhenTheCameraTheTargetOrTheIconItselfMoved) {
  marker->SetMarkerTo(true);
  goal->transform()->SetPosition({100, 10, 20});
  world.Step(kFrame);
  const Vector3 placed = IconPos();
  world.Step(kFrame);
  EXPECT_EQ(IconPos(), placed);

  // Camera and target stay still here, so the icon's own changed position is the sole cause for
  // placing it again.
  icon->transform()->SetPosition({5, 5, 20});  // moved by someone else
  world.Step(kFrame);
  EXPECT_NEAR(IconPos().x, placed.x, 1e-3f);
  EXPECT_NEAR(IconPos().y, placed.y, 1e-3f);

  cam->transform()->SetRotation(Quaternion::Euler(0, 120, 0));  // the target is now off to the left
  world.Step(kFrame);
  EXPECT_NEAR(IconPos().x, 108, 0.05f);
  EXPECT_TRUE(ArrowShown());

  // A yaw of 120 degrees looks along (0.866, 0, -0.5); 100 units that way from the camera is this
  // point, hence the centre of the view.
  goal->transform()->SetPosition({86.6025f, 10, -50});  // straight ahead of the turned camera
  world.Step(kFrame);
  EXPECT_NEAR(IconPos().x, 270, 0.05f);
  EXPECT_NEAR(IconPos().y, 480, 0.05f);
}

TEST_F(ReturnHomeMarkerTest, AMissedPlaneAnOffMarkerOrNoTargetLeavesTheIconWhereItWas) {
  marker->SetMarkerTo(true);
  goal->transform()->SetPosition({100, 10, 20});
  world.Step(kFrame);
  const Vector3 placed = IconPos();
  ASSERT_TRUE(ArrowShown());

  goal->transform()->SetPosition({0, 0, -5});  // behind the camera but less than 15 units back
  world.Step(kFrame);
  EXPECT_EQ(IconPos(), placed);
  EXPECT_TRUE(ArrowShown());

  // This spot would put the icon in the centre, so an icon still at the right edge proves that no
  // placement took place.
  goal->transform()->SetPosition({0, 10, 20});
  marker->target = nullptr;
  world.Step(kFrame);
  EXPECT_EQ(IconPos(), placed);

  marker->target = goal;
  marker->SetMarkerTo(false);
  world.Step(kFrame);
  EXPECT_EQ(IconPos(), placed);

  marker->SetMarkerTo(true);
  Destroy(goal);
  world.Step(kFrame);  // it still counts until the frame ends
  const Vector3 last = IconPos();
  // With the goal still counted, this move would send the icon to the left edge; it stays where
  // the last step put it.
  cam->transform()->SetPosition({50, 10, 0});
  world.Step(kFrame);
  EXPECT_EQ(IconPos(), last) << "a target that is gone counts as none";
}

}  // namespace
