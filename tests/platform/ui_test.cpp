/*
 * Exercises cameras, rectangle layout, touch lookup, button calls, sprite properties and field
 * registration against a live world. The layout tests build a tree of detached objects through
 * AddRect, spawn its root, step one frame so that the layout runs, and then compare world corners
 * with rectangles worked out by hand. Expected pixel values assume a screen that starts at 540 by
 * 960. A change made through a field, a setter or the transform generally needs another step
 * before its effect on children can be read. Scene console commands stand in for edits that bypass
 * the setters.
 */
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_console.h"
#include "platform/scene/world.h"
#include "world_fixture.h"

using namespace bf;

namespace {

// Adds rectangle helpers to the shared world fixture. AddRect builds input for the layout, and
// ScreenRect with ExpectRect reads the result back, so expectations can be written as x, y, width
// and height with the origin at the bottom left.
class UiTest : public test::WorldFixture {
 protected:
  // Builds a detached child, so a caller must spawn the root of the tree, and should do so once
  // the tree is complete. What size means depends on the anchors. With equal anchors it is the
  // rectangle's own size; with anchors apart it is added to the span between them, so -100 on a
  // fully stretched axis leaves a margin of 50 units at each end.
  RectTransform* AddRect(GameObject* parent, const char* name, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot,
                         Vector2 pos, Vector2 size) {
    GameObject* go = world.CreateDetached(name, parent);
    auto* rt = go->AddComponent<RectTransform>();
    rt->SetAnchorMin(anchorMin);
    rt->SetAnchorMax(anchorMax);
    rt->SetPivot(pivot);
    rt->SetAnchoredPositionLater(pos);
    rt->SetSizeDelta(size);
    return rt;
  }

  // The screen rectangle from the world corners (a screen-space canvas's world is pixels).
  static Rect ScreenRect(const RectTransform* rt) {
    Vector3 c[4];
    rt->GetWorldCorners(c);
    // Corner 0 is the bottom left and corner 2 the opposite one, so their difference is the size.
    // This holds only for a rectangle that is not rotated; a turned one needs all four corners.
    return {c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
  }

  // Compares within a thousandth of a pixel, because scaled positions go through float arithmetic.
  // The label is printed on failure, since the line reported is in this helper and not in the
  // calling test.
  static void ExpectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.width, want.width, 1e-3f) << what;
    EXPECT_NEAR(got.height, want.height, 1e-3f) << what;
  }
};

// Records the calls it gets, so a test can check both that a button's message arrived and which
// object received it.
struct Receiver : Component {
  std::vector<std::string> got;
  void Close() { got.push_back("Close"); }
};

}  // namespace

TEST_F(UiTest, CameraProjectsAheadToTheCentreWithOriginBottomLeft) {
  GameObject* go = world.CreateObject("Camera");
  auto* cam = go->AddComponent<Camera>();
  cam->fieldOfView = 60;
  const float h = std::tan(30 * Mathf::Deg2Rad) * 10;  // half height of the view 10 units ahead
  // The field of view is vertical: half of 60 degrees gives a half height of about 5.77 at a depth
  // of 10. The half width follows from the screen's aspect, 5.77 * 540 / 960, about 3.25.
  const float w = h * 540.0f / 960.0f;
  struct Case {
    Vector3 world;
    Vector3 screen;
  } cases[] = {
      {{0, 0, 10}, {270, 480, 10}},  // straight ahead: the centre
      {{0, h, 10}, {270, 960, 10}},  // top edge of the view: y grows upward
      {{w, 0, 10}, {540, 480, 10}},  // right edge
      {{-w, -h, 10}, {0, 0, 10}},    // bottom-left corner is the origin
      {{0, h, 20}, {270, 720, 20}},  // farther away: closer to the centre
  };
  // Screen z carries the depth in world units. At depth 20 the half height of the view doubles, so
  // the same h covers only half of it: 480 + 240 = 720.
  for (const Case& c : cases) {
    Vector3 s = cam->WorldToScreenPoint(c.world);
    EXPECT_NEAR(s.x, c.screen.x, 1e-2f) << c.world.x << "," << c.world.y << "," << c.world.z;
    EXPECT_NEAR(s.y, c.screen.y, 1e-2f) << c.world.x << "," << c.world.y << "," << c.world.z;
    EXPECT_NEAR(s.z, c.screen.z, 1e-4f);
  }
  EXPECT_LT(cam->WorldToScreenPoint({0, 0, -5}).z, 0) << "behind the camera: negative depth";

  // The game's rig: raised, pulled back and tilted down 42 degrees.
  go->transform()->SetPosition({3, 20, -25});
  go->transform()->SetEulerAngles({42, 0, 0});
  // A point on the view axis must land in the centre whatever the camera's position and tilt, and
  // its depth must equal the distance of 30 because it is measured along that axis.
  Vector3 ahead = go->transform()->position() + go->transform()->forward() * 30;
  Vector3 s = cam->WorldToScreenPoint(ahead);
  EXPECT_NEAR(s.x, 270, 1e-2f);
  EXPECT_NEAR(s.y, 480, 1e-2f);
  EXPECT_NEAR(s.z, 30, 1e-3f);
  Vector3 ground{8, 0, 0};
  Vector3 gs = cam->WorldToScreenPoint(ground);
  EXPECT_GT(gs.x, 270) << "a point to the right of the camera shows right of centre";

  // Back from the screen: the ray through a point's pixel passes through the point, and the
  // matrices the renderer uses agree with the projection.
  Ray ray = cam->ScreenPointToRay({gs.x, gs.y});
  Vector3 toGround = ground - ray.origin;
  // Removes the part of toGround that runs along the ray, which leaves the perpendicular distance
  // from the point to the ray. The subtraction is right only for a direction of unit length, so a
  // ray that is not normalised would fail here too.
  Vector3 offRay = toGround - ray.direction * Vector3::Dot(toGround, ray.direction);
  EXPECT_LT(offRay.Magnitude(), 1e-3f);
  // The depth in gs.z is what makes this reversible; x and y alone describe a whole ray.
  Vector3 back = cam->ScreenToWorldPoint(gs);
  EXPECT_LT((back - ground).Magnitude(), 1e-3f);

  float view[16], proj[16];
  cam->ViewMatrix(view);
  cam->ProjectionMatrix(proj);
  float eye[4], clip[4];
  const float p[4] = {ground.x, ground.y, ground.z, 1};
  for (int r = 0; r < 4; ++r) {
    eye[r] = 0;
    // Matrices are stored column by column, so row r of column k is at k * 4 + r. Reading them row
    // by row would multiply by the transpose.
    for (int k = 0; k < 4; ++k) eye[r] += view[k * 4 + r] * p[k];
  }
  for (int r = 0; r < 4; ++r) {
    clip[r] = 0;
    for (int k = 0; k < 4; ++k) clip[r] += proj[k * 4 + r] * eye[k];
  }
  Vector3 vp = cam->WorldToViewportPoint(ground);
  // Dividing by w gives coordinates from -1 to 1, while the viewport runs from 0 to 1, hence the *
  // 2 - 1: a viewport x of 0.75 corresponds to 0.5. The undivided w is the depth in front of the
  // camera, which is compared with the viewport's z below.
  EXPECT_NEAR(clip[0] / clip[3], vp.x * 2 - 1, 1e-4f);
  EXPECT_NEAR(clip[1] / clip[3], vp.y * 2 - 1, 1e-4f);
  EXPECT_NEAR(clip[3], vp.z, 1e-4f);
}

TEST_F(UiTest, MainCameraPrefersTheTagAndSkipsDisabledOnes) {
  EXPECT_EQ(Camera::main(), nullptr);
  auto* first = world.CreateObject("Minimap")->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), first) << "with no tagged camera the first enabled one serves";
  GameObject* go = world.CreateDetached("Main");
  // The tag and the camera are in place before the object is spawned, so the world first meets it
  // as a complete main camera.
  go->tag = "MainCamera";
  auto* tagged = go->AddComponent<Camera>();
  world.Spawn(go);
  EXPECT_EQ(Camera::main(), tagged);
  tagged->SetEnabled(false);
  EXPECT_EQ(Camera::main(), first);
  World other;
  EXPECT_EQ(Camera::main(other), nullptr) << "cameras belong to their world";
}

TEST_F(UiTest, PlaneRaycast) {
  // The normal comes first, then a point on the plane. The first ray travels the same way as the
  // normal and still hits, so the side it comes from does not matter; enter is the distance along
  // the ray, here 100.
  Plane plane({0, 0, 1}, {0, 0, 100});
  float enter = 0;
  EXPECT_TRUE(plane.Raycast({{0, 0, 0}, {0, 0, 1}}, enter));
  EXPECT_NEAR(enter, 100, 1e-4f);
  EXPECT_FALSE(plane.Raycast({{0, 0, 0}, {0, 0, -1}}, enter)) << "pointing away";
  EXPECT_FALSE(plane.Raycast({{0, 0, 0}, {1, 0, 0}}, enter)) << "parallel";
}

TEST_F(UiTest, AnchorsPlaceRectanglesOnAScaledScreenAndFollowAResize) {
  GameObject* ui = world.CreateDetached("UI");
  auto* canvas = ui->AddComponent<Canvas>();
  canvas->referenceResolution = {1080, 1920};  // twice the screen: half a pixel per unit
  ui->AddComponent<RectTransform>();
  auto* corner = AddRect(ui, "Settings", {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {200, 100});
  auto* stretch = AddRect(ui, "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -100});
  auto* centred = AddRect(stretch->gameObject(), "Title", {0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f}, {0, -100}, {300, 80});
  world.Spawn(ui);
  world.Step(1.0f / 60);

  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
  // The canvas is 1080 by 1920 units shown at half scale. The pivot sits 20 units, or 10 pixels,
  // inside the corner at (540, 960), which puts the top right at (530, 950). Taking off 100 by 50
  // pixels gives (430, 900).
  ExpectRect(ScreenRect(corner), {430, 900, 100, 50}, "top-right corner, 10 px in");
  ExpectRect(ScreenRect(stretch), {25, 25, 490, 910}, "stretched with a 50-unit margin");
  // The panel's top edge is at 25 + 910 = 935. The title's centre is 100 units, or 50 pixels,
  // lower at 885, and half its 40 pixel height below that is 865.
  ExpectRect(ScreenRect(centred), {195, 865, 150, 40}, "centred 100 units below the panel's top");
  EXPECT_TRUE(corner->ContainsScreenPoint({480, 925}));
  // The button's right edge is at x = 530, so a point at 535 falls in the gap between the button
  // and the screen edge.
  EXPECT_FALSE(corner->ContainsScreenPoint({535, 925}));

  // A wider phone: the corner button stays in its corner, the panel stretches.
  Screen::SetSize(1080, 1920);
  world.Step(1.0f / 60);
  ExpectRect(ScreenRect(corner), {860, 1800, 200, 100}, "corner after resize");
  ExpectRect(ScreenRect(stretch), {50, 50, 980, 1820}, "panel after resize");

  // A popup scaled to zero covers nothing; rotation turns a rectangle about its pivot.
  stretch->transform()->SetLocalScale({0, 0, 0});
  // Tested on the child while the parent is scaled, and without stepping a frame: the hit test
  // must go by the current transforms up the tree, not by a size kept from the last layout.
  EXPECT_FALSE(centred->ContainsScreenPoint({540, 1730}));
  stretch->transform()->SetLocalScale({1, 1, 1});
  // The scale is now 1, so the title's centre is at 1870 - 100 = 1770 and its bottom edge at 1730.
  // The point lies exactly on that edge, so the edge counts as inside.
  EXPECT_TRUE(centred->ContainsScreenPoint({540, 1730}));
}

TEST_F(UiTest, MovingTheTransformDirectlyIsKeptByTheLayout) {
  GameObject* ui = world.CreateDetached("UI");
  ui->AddComponent<Canvas>();
  auto* icon = AddRect(ui, "Icon", {0, 0}, {0, 0}, {0.5f, 0.5f}, {50, 50}, {40, 40});
  world.Spawn(ui);
  world.Step(1.0f / 60);
  EXPECT_FLOAT_EQ(icon->transform()->position().x, 50);

  // A marker put at a screen point with a depth, as the off-screen markers do.
  icon->transform()->SetPosition({300, 400, 20});
  world.Step(1.0f / 60);
  Vector3 p = icon->transform()->position();
  // Both anchors are at the canvas corner and the scale is 1, so the pixel position and
  // anchoredPosition are the same numbers. The layout must take the move as new input; otherwise
  // it would put the icon back at 50, 50. The depth has no counterpart in anchoredPosition and has
  // to survive as it is.
  EXPECT_FLOAT_EQ(p.x, 300);
  EXPECT_FLOAT_EQ(p.y, 400);
  EXPECT_FLOAT_EQ(p.z, 20);
  EXPECT_EQ(icon->anchoredPosition(), Vector2(300, 400)) << "the move is read back into the layout";

  icon->SetAnchoredPosition({10, 20});
  EXPECT_FLOAT_EQ(icon->transform()->position().x, 10) << "placed at once, no frame needed";
  Console console;
  RegisterSceneCommands(console, world);
  ASSERT_TRUE(console.Execute("set /UI/Icon RectTransform.anchoredPosition 70, 80").ok);  // the field alone
  // The console writes the field without calling the setter, so the transform catches up only when
  // the next frame's layout notices the difference.
  world.Step(1.0f / 60);
  EXPECT_FLOAT_EQ(icon->transform()->position().y, 80);
}

// Counts how often each rectangle is laid out, to pin down that work is limited to what a change
// can affect. Both directions matter: a count too high is wasted work, and one too low leaves a
// rectangle in an old place.
TEST_F(UiTest, LayoutWorksOutOnlyWhatChangedAndItsSubtree) {
  GameObject* ui = world.CreateDetached("UI");
  ui->AddComponent<Canvas>();
  ui->AddComponent<RectTransform>();
  auto* panel = AddRect(ui, "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -100});
  auto* title = AddRect(panel->gameObject(), "Title", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -10}, {300, 80});
  auto* badge = AddRect(title->gameObject(), "Badge", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {20, 20});
  auto* coins = AddRect(ui, "Coins", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {120, 40});
  world.Spawn(ui);
  world.Step(1.0f / 60);
  // This order fixes the meaning of the four numbers in each case below.
  const std::vector<RectTransform*> all{panel, title, badge, coins};
  auto counts = [&all] {
    std::vector<uint32_t> n;
    for (const RectTransform* rt : all) n.push_back(rt->layoutCount());
    return n;
  };

  Console console;
  RegisterSceneCommands(console, world);

  std::vector<uint32_t> before = counts();
  world.Step(1.0f / 60);
  EXPECT_EQ(counts(), before) << "a frame in which nothing changed lays nothing out";
  Rect badgeWas = ScreenRect(badge);

  struct Case {
    const char* what;
    std::function<void()> change;
    // Laid out again: panel, title, badge, coins. A child is placed in its parent's own space, so
    // a parent that moves without changing size leaves its children alone.
    std::vector<uint32_t> more;
  };
  const std::vector<Case> cases{
      {"the panel's margin, written as a field by the console",
       [&] { ASSERT_TRUE(console.Execute("set /UI/Panel RectTransform.sizeDelta -200, -200").ok); },
       {1, 1, 0, 0}},
      {"the title's pivot",
       [&] {
         // Moving the pivot shifts the origin of the title's own space. Measured from it, the
         // top-right corner goes from (150, 0) to (150, 40), so the badge anchored there must be
         // placed again although the title's size is the same.
         title->SetPivot({0.5f, 0.5f});
       },
       {0, 1, 1, 0}},
      {"the title's transform moved by a tween",
       [&] {
         // The new place is read back into the title's layout, which counts once. The badge's
         // position within the title is unaffected and its transform carries it along.
         title->transform()->SetLocalPosition({5, 5, 0});
       },
       {0, 1, 0, 0}},
      {"the coins' anchors",
       [&] {
         // Two setters run before one step and the expected count is 1: changes are gathered and
         // worked out once a frame.
         coins->SetAnchorMin({1, 1});
         coins->SetAnchorMax({1, 1});
       },
       {0, 0, 0, 1}},
      {"the badge's size, by its setter",
       [&] {
         badge->SetSizeDelta({30, 30});
       },
       {0, 0, 1, 0}},
      {"the screen", [] { Screen::SetSize(800, 1200); }, {1, 1, 0, 1}},
      {"a field written back to the value it had",
       [&] { ASSERT_TRUE(console.Execute("set /UI/Coins RectTransform.anchoredPosition 10, -10").ok); },
       {0, 0, 0, 0}},
      {"the same place set again", [&] { coins->SetAnchoredPosition(coins->anchoredPosition()); }, {0, 0, 0, 0}},
  };
  // Cases run in order on the same tree and their changes add up. The later coins cases rely on
  // anchoredPosition still being 10, -10, so a case inserted before them must not alter it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    before = counts();
    c.change();
    world.Step(1.0f / 60);
    std::vector<uint32_t> after = counts();
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(after[i] - before[i], c.more[i]) << all[i]->gameObject()->name;
    before = after;
    // Layout writes transforms itself. A second step with no change proves that those writes are
    // not mistaken for a move from outside, which would cause a layout every frame.
    world.Step(1.0f / 60);
    EXPECT_EQ(counts(), before) << "the next frame is unchanged again";
  }

  // What was skipped is where a full layout puts it: the badge at the title's top-right corner.
  EXPECT_NE(ScreenRect(badge).x, badgeWas.x);
  // The expected place is taken from the title's corners rather than fixed numbers, since the
  // cases above have moved the title and resized the screen. The badge is 30 by 30 by now and
  // hangs from that corner by its top-right pivot.
  Vector3 c[4];
  title->GetWorldCorners(c);
  ExpectRect(ScreenRect(badge), {c[2].x - 30, c[2].y - 30, 30, 30}, "badge in the title's corner");
  const float coinsX = ScreenRect(coins).x;
  coins->gameObject()->SetActive(false);
  ASSERT_TRUE(console.Execute("set /UI/Coins RectTransform.anchoredPosition -200, -10").ok);
  // A frame passes while the coins are hidden, so the pending change must outlive a layout that
  // skips them. The field goes from 10 to -200, a shift of 210 pixels at scale 1.
  world.Step(1.0f / 60);
  coins->gameObject()->SetActive(true);
  world.Step(1.0f / 60);
  EXPECT_FLOAT_EQ(ScreenRect(coins).x, coinsX - 210) << "a change made while hidden is laid out when it shows";
}

// The layout visits only what was marked; each way a rectangle's place can change must mark it.
// The dot sits in its parent's top-right corner, wherever that parent is and however big.
TEST_F(UiTest, EveryKindOfChangeReachesTheLayout) {
  struct Case {
    const char* what;
    // Makes the change and returns the rectangle to check (the dot, or a copy of it).
    std::function<RectTransform*(RectTransform* dot, RectTransform* left, RectTransform* right)> change;
  };
  const Case cases[] = {
      {"moved under another parent",
       [](RectTransform* dot, RectTransform*, RectTransform* right) {
         dot->transform()->SetParent(right->transform(), false);
         return dot;
       }},
      {"its parent resized while it was hidden",
       [this](RectTransform* dot, RectTransform* left, RectTransform*) {
         // The dot itself does not change, only its parent does. The step in between lets the
         // parent's resize be dealt with while the dot is out of reach, so showing the dot has to
         // bring it up to date.
         dot->gameObject()->SetActive(false);
         left->SetSizeDelta({300, 500});
         world.Step(test::kFrame);
         dot->gameObject()->SetActive(true);
         return dot;
       }},
      {"the screen resized while its parent was hidden",
       [this](RectTransform* dot, RectTransform* left, RectTransform*) {
         // With its right anchor at half the canvas, the parent's width as well as its height
         // depends on the screen, so a missed resize would move the corner on both axes.
         left->SetAnchorMax({0.5f, 1});
         left->gameObject()->SetActive(false);
         world.Step(test::kFrame);
         Screen::SetSize(800, 1200);
         world.Step(test::kFrame);
         left->gameObject()->SetActive(true);
         return dot;
       }},
      {"copied under another parent",
       [this](RectTransform* dot, RectTransform*, RectTransform* right) {
         // The copy has to be laid out against its new parent; a place copied along with the
         // original would match the other rectangle's size.
         return world.Instantiate(*dot->gameObject(), right->transform())->GetComponent<RectTransform>();
       }},
      {"a rectangle put on the plain object it sits on",
       [this](RectTransform* dot, RectTransform* left, RectTransform*) {
         GameObject* holder = world.CreateObject("Holder", left->transform());
         dot->transform()->SetParent(holder->transform(), false);
         // Lets the dot settle under an object that has no rectangle first. The component added
         // afterwards changes what the dot is anchored to, without any change to the dot or its
         // parent link.
         world.Step(test::kFrame);
         auto* rt = holder->AddComponent<RectTransform>();
         rt->SetAnchorMin({0, 0});
         rt->SetAnchorMax({0, 0});
         rt->SetPivot({0, 0});
         rt->SetSizeDelta({50, 60});
         return dot;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own world and tree, so a move or a hidden object in one case cannot
    // affect the next.
    NewWorld();
    GameObject* ui = world.CreateDetached("UI");
    ui->AddComponent<Canvas>();
    auto* left = AddRect(ui, "Left", {0, 0}, {0, 1}, {0, 0.5f}, {10, 0}, {200, -100});
    auto* right = AddRect(ui, "Right", {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {120, 80});
    auto* dot = AddRect(left->gameObject(), "Dot", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {10, 10});
    world.Spawn(ui);
    world.Step(test::kFrame);
    RectTransform* subject = c.change(dot, left, right);
    world.Step(test::kFrame);
    // Looked up after the change, since a case may have given the subject another parent.
    // Measuring from that parent's corners also keeps the expectation independent of the screen
    // size.
    const auto* parent = subject->transform()->parent()->gameObject()->GetComponent<RectTransform>();
    Vector3 pc[4];
    parent->GetWorldCorners(pc);
    ExpectRect(ScreenRect(subject), {pc[2].x - 10, pc[2].y - 10, 10, 10}, "in its parent's top-right corner");
  }
}

// A label over a soldier turns to the camera every frame: turning lays nothing out, while a move
// of its canvas is mirrored in the canvas's anchoredPosition.
TEST_F(UiTest, AWorldSpaceCanvasTurnedEveryFrameIsNotLaidOutAgain) {
  GameObject* soldier = world.CreateObject("Soldier");
  GameObject* label = world.CreateDetached("Label", soldier);
  label->AddComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
  auto* root = label->AddComponent<RectTransform>();
  root->SetSizeDelta({2, 0.5f});
  auto* fill = AddRect(label, "Fill", {0, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {-0.1f, -0.1f});
  world.Spawn(label, soldier->transform());
  world.Step(test::kFrame);
  const uint32_t fillLayouts = fill->layoutCount();
  // The canvas turns and is carried along by the soldier, but its size and its local position stay
  // the same, so nothing inside it has to be worked out again.
  for (int i = 0; i < 5; ++i) {
    label->transform()->SetRotation(Quaternion::Euler({0, 30.0f * static_cast<float>(i), 0}));
    soldier->transform()->SetPosition({static_cast<float>(i), 0, 0});
    world.Step(test::kFrame);
  }
  EXPECT_EQ(fill->layoutCount(), fillLayouts);
  label->transform()->SetLocalPosition({0, 2.5f, 0});
  fill->SetAnchorMax({0.5f, 1});  // half the health left
  world.Step(test::kFrame);
  EXPECT_EQ(root->anchoredPosition(), Vector2(0, 2.5f));
  // The fill now spans half of the canvas's 2 units, less the 0.1 margin: 2 * 0.5 - 0.1 = 0.9. Its
  // layout count rises by one for the anchor; the canvas's own move in the same frame adds
  // nothing.
  EXPECT_NEAR(fill->rect().width, 0.9f, 1e-5f);
  EXPECT_EQ(fill->layoutCount(), fillLayouts + 1);
}

TEST_F(UiTest, GroupOpacityMultipliesDownAndSwitchesReachEveryControl) {
  GameObject* root = world.CreateObject("Popup");
  auto* outer = root->AddComponent<UIGroup>();
  GameObject* mid = world.CreateObject("Body", root->transform());
  auto* inner = mid->AddComponent<UIGroup>();
  GameObject* leaf = world.CreateObject("Button", mid->transform());
  auto* image = leaf->AddComponent<Image>();
  auto* button = leaf->AddComponent<Button>();
  image->color.a = 0.8f;
  outer->alpha = 0.5f;
  inner->alpha = 0.5f;
  // Alphas multiply up the tree: 0.5 * 0.5 = 0.25 for the groups, and the image's own 0.8 brings
  // it to 0.2. When the inner group ignores its parents, the outer 0.5 drops out and 0.5 remains.
  EXPECT_FLOAT_EQ(UIGroup::EffectiveAlpha(leaf), 0.25f);
  EXPECT_FLOAT_EQ(image->EffectiveAlpha(), 0.2f);
  inner->ignoreParentGroups = true;
  EXPECT_FLOAT_EQ(UIGroup::EffectiveAlpha(leaf), 0.5f);
  inner->ignoreParentGroups = false;

  EXPECT_TRUE(button->IsInteractable());
  outer->interactable = false;
  EXPECT_FALSE(button->IsInteractable()) << "the popup's switch covers the button";
  EXPECT_EQ(button->CurrentTint(), button->disabledColor);
  outer->SetEnabled(false);
  EXPECT_TRUE(button->IsInteractable()) << "a disabled group switches nothing";
  // The disabled outer group also stops contributing its alpha, so only the inner 0.5 is left.
  EXPECT_FLOAT_EQ(UIGroup::EffectiveAlpha(leaf), 0.5f);
  leaf->SetActive(false);
  EXPECT_FALSE(button->IsInteractable());
}

TEST_F(UiTest, RaycastFindsTheTopmostCatcherAndItsButton) {
  GameObject* ui = world.CreateDetached("UI");
  ui->AddComponent<Canvas>();
  auto* back = AddRect(ui, "Back", {0, 0}, {0, 0}, {0.5f, 0.5f}, {270, 480}, {200, 200});
  back->gameObject()->AddComponent<Image>();
  back->gameObject()->AddComponent<Button>();
  auto* front = AddRect(ui, "Front", {0, 0}, {0, 0}, {0.5f, 0.5f}, {270, 480}, {100, 100});
  front->gameObject()->AddComponent<Button>();  // a button catches touches without an image
  // The label covers x 230 to 310 and y 465 to 495, inside the front button's 220 to 320 and 430
  // to 530. The point (300, 510) therefore hits the button past the label, and (190, 560) lies
  // only on the back one.
  auto* label = AddRect(front->gameObject(), "Label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 30});
  label->gameObject()->AddComponent<Text>()->raycastTarget = true;
  auto* caption = AddRect(ui, "Caption", {0, 0}, {0, 0}, {0.5f, 0.5f}, {270, 900}, {300, 50});
  caption->gameObject()->AddComponent<Text>();  // labels catch nothing by default
  GameObject* top = world.CreateDetached("Overlay");
  auto* overlay = top->AddComponent<Canvas>();
  overlay->sortingOrder = 5;
  auto* banner = AddRect(top, "Banner", {0, 0}, {0, 0}, {0.5f, 0.5f}, {270, 420}, {540, 40});
  banner->gameObject()->AddComponent<Image>();
  world.Spawn(top);  // enabled first, drawn above by its sorting order
  world.Spawn(ui);

  struct Case {
    Vector2 at;
    const char* object;
    const char* button;
  } cases[] = {
      {{270, 480}, "Label", "Front"},  // a label inside a button resolves to the button
      {{300, 510}, "Front", "Front"},  {{190, 560}, "Back", "Back"},
      {{270, 420}, "Banner", nullptr},  // a plain image on a higher canvas takes the touch
      {{270, 900}, nullptr, nullptr},  {{20, 20}, nullptr, nullptr},
  };
  // No frame is stepped after spawning, so the query must work on rectangles that are already
  // placed. A fresh hit for each case keeps an earlier result from showing through a miss, where
  // both pointers are expected to stay null.
  for (const Case& c : cases) {
    UIHit hit;
    bool any = RaycastUI(world, c.at, hit);
    EXPECT_EQ(any, c.object != nullptr) << c.at.x << "," << c.at.y;
    EXPECT_EQ(hit.object ? hit.object->name : "", c.object ? c.object : "") << c.at.x << "," << c.at.y;
    EXPECT_EQ(hit.button ? hit.button->gameObject()->name : "", c.button ? c.button : "") << c.at.x << "," << c.at.y;
  }

  // Faded out or passing touches through: the front button is skipped, the back one is found.
  auto* group = front->gameObject()->AddComponent<UIGroup>();
  group->alpha = 0;
  UIHit hit;
  ASSERT_TRUE(RaycastUI(world, {300, 510}, hit));
  EXPECT_EQ(hit.button->gameObject()->name, "Back");
  group->alpha = 1;
  group->blocksRaycasts = false;
  ASSERT_TRUE(RaycastUI(world, {270, 480}, hit));
  // The label inside the front button is a raycast target at this very point, so finding the back
  // one shows that the group's setting covers its children as well.
  EXPECT_EQ(hit.object->name, "Back");
}

TEST_F(UiTest, ButtonCallsBoundMessagesThenHandlersAndCopiesKeepOnlyTheBindings) {
  // The binding refers to the method by this registered name, which need not match the method's
  // own name. It has to be registered before the click that looks it up.
  RegisterMessage<Receiver>("ClosePopup", &Receiver::Close);
  GameObject* popup = world.CreateObject("Popup");
  auto* receiver = popup->AddComponent<Receiver>();
  GameObject* go = world.CreateObject("Close", popup->transform());
  auto* button = go->AddComponent<Button>();
  ButtonCall call;
  call.target = popup;
  call.message = "ClosePopup";
  button->onClickCalls.push_back(call);
  std::vector<std::string> order;
  // Reading got.back() requires an entry, so the handler depends on the bound call having run
  // before it; that makes the order visible in the recorded text.
  std::uintptr_t id = button->onClick.AddListener([&] { order.push_back("handler:" + receiver->got.back()); });
  button->Click();
  EXPECT_EQ(order, std::vector<std::string>{"handler:Close"}) << "the bound call runs first";

  GameObject* copy = world.Instantiate(*popup);
  auto* copyButton = copy->transform()->GetChild(0)->gameObject()->GetComponent<Button>();
  auto* copyReceiver = copy->GetComponent<Receiver>();
  // Emptied so that the count below reflects the copy's click alone, whether or not copying
  // carried the recorded calls over.
  copyReceiver->got.clear();
  copyButton->Click();
  EXPECT_EQ(copyReceiver->got.size(), 1u) << "the copy's binding points inside the copy";
  EXPECT_EQ(order.size(), 1u) << "run-time handlers stay with the original";
  EXPECT_EQ(copyButton->onClick.Count(), 0);

  button->onClick.RemoveListener(id);
  button->Click();
  EXPECT_EQ(order.size(), 1u);
}

TEST_F(UiTest, SpriteRendererKeepsItsOwnMaterialValues) {
  auto* dial = world.CreateObject("Dial")->AddComponent<SpriteRenderer>();
  auto* other = world.CreateObject("Other")->AddComponent<SpriteRenderer>();
  dial->material = other->material = "radial";
  EXPECT_FLOAT_EQ(dial->GetFloat("_Arc2"), 0);
  PropertyBlock block;
  dial->GetPropertyBlock(block);
  // A block is a copy: editing it has no effect until it is set back on the renderer. Setting the
  // same name again replaces the value, so _Arc2 and _Tint make two entries, not three.
  block.SetFloat("_Arc2", 360);
  dial->SetPropertyBlock(block);
  block.SetFloat("_Arc2", 180);
  dial->SetPropertyBlock(block);
  dial->SetFloat("_Tint", 0.5f);
  EXPECT_FLOAT_EQ(dial->GetFloat("_Arc2"), 180);
  EXPECT_FLOAT_EQ(dial->GetFloat("_Tint"), 0.5f);
  EXPECT_EQ(dial->properties.floats.size(), 2u);
  EXPECT_FALSE(other->properties.HasFloat("_Arc2")) << "a shared material is not touched";

  auto* image = world.CreateObject("Fill")->AddComponent<Image>();
  // Out-of-range amounts are clamped to 0..1, so callers may pass a ratio that overshoots at
  // either end.
  image->SetFillAmount(1.5f);
  EXPECT_FLOAT_EQ(image->fillAmount, 1);
  image->SetFillAmount(-1);
  EXPECT_FLOAT_EQ(image->fillAmount, 0);
}

// Guards the names and default values that scenes and console commands depend on. Renaming a field
// or changing its default alters what existing data means, and shows up here.
TEST_F(UiTest, WidgetFieldsAreRegisteredForScenesAndTheConsole) {
  struct Case {
    const char* type;
    const char* field;
    Json value;
  } cases[] = {
      {"Canvas", "renderMode", "ScreenSpaceOverlay"},
      {"RectTransform", "anchorMin", Json::array({0.5, 0.5})},
      {"UIGroup", "alpha", 1.0},
      {"Button", "interactable", true},
      {"Button", "onClickCalls", Json::array()},
      {"Image", "color", Json::array({1.0, 1.0, 1.0, 1.0})},  // inherited from Graphic
      {"Image", "fillMethod", "Radial360"},
      {"Text", "alignment", "MiddleCenter"},
      {"Text", "raycastTarget", false},
      {"SpriteRenderer", "properties", Json{{"floats", Json::array()}}},
      {"Camera", "fieldOfView", 60.0},
      {"FloatingJoystick", "disableOnPointerUp", false},
      {"FloatingJoystick", "zoomCallback", false},
  };
  for (const Case& c : cases) {
    ComponentClass* cls = FindComponentClass(c.type);
    ASSERT_NE(cls, nullptr) << c.type;
    std::vector<const FieldInfo<Component>*> fields;
    // Collects inherited fields along with the class's own, which is how a field of a base class
    // is found under the derived type.
    cls->AllFields(fields);
    const FieldInfo<Component>* field = nullptr;
    for (const auto* f : fields)
      if (f->name == c.field) field = f;
    ASSERT_NE(field, nullptr) << c.type << "." << c.field;
    std::unique_ptr<Component> made = cls->type->create();
    // The component is created on its own, outside any object or world, so its defaults must be
    // writable without either. Enumerations come out as names and colours as arrays of four
    // numbers.
    EXPECT_EQ(field->write(*made), c.value) << c.type << "." << c.field;
  }
}
