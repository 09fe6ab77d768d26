// What the scene collector makes of a world, without a GL context: which instance list a part
// lands in and where, how characters are posed, what the UI, sprites and ads turn into, and that
// a warm frame allocates nothing.
#include "render/scene_collector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "alloc_counter.h"
#include "army_fixture.h"
#include "platform/scene/particles.h"
#include "platform/services/ads.h"
#include "platform/ui/sprite.h"
#include "render/ad_overlay.h"
#include "render/font_atlas.h"
#include "render/glyph_scan.h"
#include "world_fixture.h"

using namespace bf;
using namespace bf::test;

namespace {

// The rows hold a 3 by 4 matrix, row after row, so the fourth entry of each row is the
// translation: where the centre of the part lands.
Vector3 Translation(const InstanceData& d) { return {d.rows[3], d.rows[7], d.rows[11]}; }

// Where a point of the part's unit mesh lands in the world.
Vector3 Apply(const InstanceData& d, Vector3 p) {
  return {d.rows[0] * p.x + d.rows[1] * p.y + d.rows[2] * p.z + d.rows[3],
          d.rows[4] * p.x + d.rows[5] * p.y + d.rows[6] * p.z + d.rows[7],
          d.rows[8] * p.x + d.rows[9] * p.y + d.rows[10] * p.z + d.rows[11]};
}

// The expected colour goes through PackColor as well, so both sides are rounded to bytes in the
// same way and can be compared exactly. Alpha is ignored.
bool SameColor(const InstanceData& d, const Color& c) {
  uint8_t p[4];
  PackColor(c, p);
  return d.color[0] == p[0] && d.color[1] == p[1] && d.color[2] == p[2];
}

// Holds one world, one collector and one FrameData that is refilled by each Collect, so a test
// must read what it needs from the frame before asking for the next.
class CollectorTest : public test::WorldFixture {
 protected:
  void SetUp() override {
    LoadGameMaterials();
    font.LoadFontFile(FindFontFile(std::string(BF_SOURCE_DIR) + "/assets"));
    collector.SetFont(&font);
  }

  // The step comes first, so the collected frame shows the world after its components have
  // updated. No ad network is passed; the ad test calls Collect itself.
  void Frame(float dt = 1.0f / 60.0f) {
    world.Step(dt);
    collector.Collect(world, 540, 960, frame);
  }
  GameObject* AddCamera() {
    GameObject* cam = world.CreateObject("Main Camera");
    cam->tag = "MainCamera";
    // Ten up, ten back and pitched 45 degrees, the camera looks straight at the origin, where the
    // tests put their subjects.
    cam->transform()->SetLocalPosition({0, 10, -10});
    cam->transform()->SetLocalRotation(Quaternion::Euler(45, 0, 0));
    cam->AddComponent<Camera>();
    return cam;
  }
  // The leg boxes of a soldier, left before right by x.
  std::vector<InstanceData> Legs(const SoldierParts& s) {
    // Legs carry no name in the frame, so they are found by colour among the shadow-casting boxes.
    // Sorting by x tells left from right as long as the soldier faces forward, with hips at -0.15
    // and 0.15. With several soldiers in the world it would return the legs of each of them.
    const Color dark = s.legL->GetComponent<MeshRenderer>()->PartColor(0);
    std::vector<InstanceData> legs;
    for (const InstanceData& d : frame.opaque[static_cast<int>(PrimitiveKind::Box)].casters)
      if (SameColor(d, dark)) legs.push_back(d);
    std::sort(legs.begin(), legs.end(), [](const auto& a, const auto& b) { return a.rows[3] < b.rows[3]; });
    return legs;
  }

  // The collector keeps a pointer to the font, so the font is declared first and destroyed after
  // it.
  FontAtlas font;
  SceneCollector collector;
  FrameData frame;
};

TEST_F(CollectorTest, PartsLandInTheirKindsListAtTheirWorldPlace) {
  AddCamera();
  GameObject* parent = world.CreateObject("Parent");
  parent->transform()->SetLocalPosition({3, 0, 5});
  parent->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
  parent->transform()->SetLocalScale({2, 2, 2});
  GameObject* child = world.CreateObject("Child", parent->transform());
  // The child's offset of 1 and the part's lift of 0.5 are both doubled by the parent, giving (2,
  // 1, 0) before the parent's quarter turn and its move to (3, 0, 5) are applied.
  child->transform()->SetLocalPosition({1, 0, 0});
  AddModel(child, {Part(PrimitiveKind::Box, {0, 0.5f, 0}, Vector3::one())});
  auto* quiet = AddModel(world.CreateObject("NoShadow"), {Part(PrimitiveKind::Sphere, {}, Vector3::one())});
  quiet->shadowCaster = false;
  AddModel(world.CreateObject("Water"), {Part(PrimitiveKind::Box, {}, Vector3::one(), Color::white(), "water")});
  AddModel(world.CreateObject("Glow"), {Part(PrimitiveKind::Cone, {}, Vector3::one(), Color::white(), "effect", {})});
  GameObject* hidden = world.CreateObject("Hidden");
  AddModel(hidden, {Part(PrimitiveKind::Cylinder, {}, Vector3::one())});
  hidden->SetActive(false);
  AddModel(world.CreateObject("Off"), {Part(PrimitiveKind::Capsule, {}, Vector3::one())})->SetEnabled(false);
  Frame();

  const auto& boxes = frame.opaque[static_cast<int>(PrimitiveKind::Box)];
  // Exactly one box here also shows that the water box went elsewhere. The assertion is fatal
  // because the next lines index the list.
  ASSERT_EQ(boxes.casters.size(), 1u);
  // The transform's own TransformPoint supplies the expected place, so the test checks that the
  // collector agrees with the scene and does not fix a rotation convention by hand.
  Vector3 expected = child->transform()->TransformPoint({0, 0.5f, 0});
  Vector3 got = Translation(boxes.casters[0]);
  EXPECT_NEAR(got.x, expected.x, 1e-4f);
  EXPECT_NEAR(got.y, expected.y, 1e-4f);
  EXPECT_NEAR(got.z, expected.z, 1e-4f);
  // The parent's scale reaches the part: its unit x edge is 2 long in the world.
  Vector3 edge = Apply(boxes.casters[0], {0.5f, 0, 0}) - Apply(boxes.casters[0], {-0.5f, 0, 0});
  EXPECT_NEAR(edge.Magnitude(), 2.0f, 1e-4f);

  EXPECT_EQ(frame.opaque[static_cast<int>(PrimitiveKind::Sphere)].others.size(), 1u);
  EXPECT_EQ(frame.opaque[static_cast<int>(PrimitiveKind::Sphere)].casters.size(), 0u);
  EXPECT_EQ(frame.transparent[static_cast<int>(PrimitiveKind::Box)].size(), 1u);
  const auto& glow = frame.transparent[static_cast<int>(PrimitiveKind::Cone)].others;
  ASSERT_EQ(glow.size(), 1u);
  EXPECT_EQ(glow[0].flags[0], 255) << "the effect material is unlit";
  EXPECT_EQ(frame.opaque[static_cast<int>(PrimitiveKind::Cylinder)].size(), 0u) << "inactive objects are not drawn";
  EXPECT_EQ(frame.opaque[static_cast<int>(PrimitiveKind::Capsule)].size(), 0u) << "disabled renderers are not drawn";
}

TEST_F(CollectorTest, WithoutACameraOnlyTheScreenIsDrawn) {
  AddModel(world.CreateObject("Box"), {Part(PrimitiveKind::Box, {}, Vector3::one())});
  Frame();
  EXPECT_FALSE(frame.camera.valid);
  EXPECT_EQ(frame.instanceCount(), 0u);
}

TEST_F(CollectorTest, WalkingSwingsTheLegsAgainstEachOtherAndStandingStill) {
  AddCamera();
  SoldierParts s = AddSoldier(world, {0, 0, 0}, false, false);
  // Marcher writes a Velocity of 1 on each update while marching. Left on, it would undo the 0 set
  // later and would also carry the feet away from z 0, against which they are measured.
  s.root->GetComponent<Marcher>()->marching = false;
  s.animator->SetFloat("Velocity", 1);
  float widest = 0;
  // Forty frames are two thirds of a second, nearly one whole 0.7 second run cycle, enough to meet
  // the widest point of the stride.
  for (int i = 0; i < 40; ++i) {
    Frame();
    std::vector<InstanceData> legs = Legs(s);
    ASSERT_EQ(legs.size(), 2u);
    // Feet ahead of (or behind) the hips, one leg against the other.
    float left = Apply(legs[0], {0, -0.5f, 0}).z, right = Apply(legs[1], {0, -0.5f, 0}).z;
    EXPECT_NEAR(left, -right, 0.02f);
    widest = std::max(widest, std::fabs(left - right));
  }
  EXPECT_GT(widest, 0.4f) << "a walking stride";

  s.animator->SetFloat("Velocity", 0);
  // One second gives the stride time to settle back into the idle pose before the feet are
  // measured.
  for (int i = 0; i < 60; ++i) Frame();
  std::vector<InstanceData> legs = Legs(s);
  EXPECT_NEAR(Apply(legs[0], {0, -0.5f, 0}).z, 0, 0.03f);
  EXPECT_NEAR(Apply(legs[1], {0, -0.5f, 0}).z, 0, 0.03f);
}

TEST_F(CollectorTest, ADeadCharacterFallsOver) {
  AddCamera();
  SoldierParts s = AddSoldier(world, {0, 0, 0}, false, false);
  s.root->GetComponent<Marcher>()->marching = false;
  const Color skin = s.head->GetComponent<MeshRenderer>()->PartColor(0);
  // The hands share the head's skin colour and are spheres too, but hang about 0.38 to each side,
  // so the limit on x leaves the head. The value -100 means no sphere matched, which the first
  // check near 1.62 would reject.
  auto headHeight = [&] {
    for (const InstanceData& d : frame.opaque[static_cast<int>(PrimitiveKind::Sphere)].casters)
      if (SameColor(d, skin) && std::fabs(Translation(d).x) < 0.1f) return Translation(d).y;
    return -100.0f;
  };
  Frame();
  EXPECT_NEAR(headHeight(), 1.62f, 0.1f);
  s.animator->SetBool("IsDead", true);
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_LT(headHeight(), 0.6f) << "the head lies near the ground";
}

TEST_F(CollectorTest, AJetHoversAndBanksIntoATurn) {
  AddCamera();
  GameObject* jet = world.CreateObject("Fighter");
  GameObject* model = Child(world, jet, "Model");
  model->AddComponent<Animator>()->SetController(AnimatorRef{"army_soldier", SoldierController()});
  AddModel(model, {Part(PrimitiveKind::Box, {0, 0, 0}, {2, 0.4f, 3})});
  // The first column of the matrix is the box's x axis, scaled by its width of 2, so it is
  // normalised before its height is read as the amount of roll.
  auto wing = [&] {  // the box's right axis in the world: its roll shows in its height
    const InstanceData& d = frame.opaque[static_cast<int>(PrimitiveKind::Box)].casters.at(0);
    return Vector3{d.rows[0], d.rows[4], d.rows[8]}.Normalized();
  };
  float lowest = 1e9f, highest = -1e9f;
  for (int i = 0; i < 90; ++i) {
    // The seventh index is the height of the box's centre; its lowest and highest values over 90
    // frames, a second and a half, give the size of the hover.
    Frame();
    const InstanceData& d = frame.opaque[static_cast<int>(PrimitiveKind::Box)].casters.at(0);
    lowest = std::min(lowest, d.rows[7]);
    highest = std::max(highest, d.rows[7]);
  }
  EXPECT_GT(highest - lowest, 0.1f) << "it hovers";
  EXPECT_NEAR(wing().y, 0, 0.02f) << "flying straight, level";
  // The bank is read straight after the last turning frame, while the jet is still in its turn.
  for (int i = 0; i < 30; ++i) {
    jet->transform()->SetLocalRotation(Quaternion::Euler(0, static_cast<float>(i) * 3, 0));  // 180 degrees a second
    Frame();
  }
  EXPECT_GT(std::fabs(wing().y), 0.2f) << "turning, it banks";
}

TEST_F(CollectorTest, ParticlesTrailsAndLinesBecomeQuadsOrBlocks) {
  AddCamera();
  auto* dust = world.CreateObject("Dust")->AddComponent<ParticleSystem>();
  // With no steady rate, the single burst fixes the number of particles, and a lifetime of 5
  // seconds outlasts the dozen frames of this test. The counts can therefore be compared exactly,
  // down to the last line.
  dust->rateOverTime = 0;
  dust->burstCount = 12;
  dust->startLifetime = 5;
  dust->material = "effect";
  auto* chips = world.CreateObject("Chips")->AddComponent<ParticleSystem>();
  chips->rateOverTime = 0;
  chips->burstCount = 5;
  chips->startLifetime = 5;
  chips->material = "rock";  // lit and solid: little blocks
  GameObject* line = world.CreateObject("Cable");
  auto* lr = line->AddComponent<LineRenderer>();
  // Three points make two segments, hence the two quads in the count below.
  lr->positions = {{0, 1, 0}, {1, 1, 1}, {2, 1, 1}};
  Frame();
  Frame();
  EXPECT_EQ(dust->particleCount(), 12);
  EXPECT_EQ(frame.opaque[static_cast<int>(PrimitiveKind::Box)].others.size(), 5u);
  EXPECT_EQ(frame.world.quadCount(), 12u + 2u) << "a spot per dust particle, a ribbon per cable segment";
  size_t soft = 0;
  // A quad is four vertices in a row and its mode is read from the first, so the walk goes in
  // steps of four.
  for (size_t v = 0; v < frame.world.vertices.size(); v += 4)
    soft += static_cast<int>(frame.world.vertices[v].mode) == static_cast<int>(QuadMode::Soft);
  EXPECT_EQ(soft, 12u);

  // The dust and the cable are still there, so their 14 quads stay in the total. A trail of n
  // points adds n - 1 ribbons, and the trail must have at least three points for that to mean
  // something.
  auto* trail = world.CreateObject("Arrow")->AddComponent<TrailRenderer>();
  for (int i = 0; i < 10; ++i) {
    trail->transform()->SetLocalPosition({0, 1, static_cast<float>(i) * 0.3f});
    Frame();
  }
  ASSERT_GE(trail->pointCount(), 3);
  EXPECT_EQ(frame.world.quadCount(), 12u + 2u + static_cast<size_t>(trail->pointCount() - 1));
}

TEST_F(CollectorTest, HudTextIsDrawnInsideItsRectangleAndHiddenGroupsDrawNothing) {
  Level level = BuildLevel(world, 0);
  Frame();
  Vector3 c[4];
  // Corner 0 holds the smallest x and y and corner 2 the largest. Glyph corners may stick out by
  // one unit.
  level.levelText->GetComponent<RectTransform>()->GetWorldCorners(c);
  int glyphs = 0;
  for (size_t v = 0; v < frame.screen.vertices.size(); v += 4) {
    const QuadVertex& q = frame.screen.vertices[v];
    // The panel's background is also a screen quad; only text quads are held to the label's
    // rectangle.
    if (static_cast<QuadMode>(static_cast<int>(q.mode)) != QuadMode::Text) continue;
    ++glyphs;
    for (int k = 0; k < 4; ++k) {
      const QuadVertex& p = frame.screen.vertices[v + static_cast<size_t>(k)];
      EXPECT_GE(p.x, c[0].x - 1);
      EXPECT_LE(p.x, c[2].x + 1);
      EXPECT_GE(p.y, c[0].y - 1);
      EXPECT_LE(p.y, c[2].y + 1);
    }
  }
  EXPECT_EQ(glyphs, 3) << "等, 级 and 2 (spaces draw nothing)";

  // The group sits on the panel, the parent of the label, so an alpha of 0 must hide both the
  // background and the text. Nothing else is drawn in this HUD, hence no quads at all.
  auto* group = level.hud->transform()->Find("LevelPanel")->gameObject()->AddComponent<UIGroup>();
  group->alpha = 0;
  Frame();
  EXPECT_EQ(frame.screen.quadCount(), 0u);
}

TEST_F(CollectorTest, ThePressedButtonShrinksAndTints) {
  GameObject* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>();
  GameObject* go = world.CreateObject("Button", canvas->transform());
  go->AddComponent<RectTransform>()->SetSizeDelta({200, 100});
  go->AddComponent<Image>();
  auto* button = go->AddComponent<Button>();
  button->transition = ButtonTransition::Scale;
  Frame();
  ASSERT_EQ(frame.screen.quadCount(), 1u);
  // Vertices 0 and 2 are opposite corners, so their x difference is the button's width. After the
  // press the full pressedScale is expected on the very next frame.
  float width = frame.screen.vertices[2].x - frame.screen.vertices[0].x;
  EXPECT_NEAR(width, 200, 0.01f);
  button->SetPressed(true);
  Frame();
  ASSERT_EQ(frame.screen.quadCount(), 1u);
  EXPECT_NEAR(frame.screen.vertices[2].x - frame.screen.vertices[0].x, 200 * button->pressedScale, 0.01f);
}

TEST_F(CollectorTest, TheDialShowsWhatItsArcAngleLeaves) {
  AddCamera();
  auto* dial = world.CreateObject("Dial")->AddComponent<SpriteRenderer>();
  dial->sprite = "dial";
  // The fill is the share of the circle that the arc leaves free, (360 - arc) / 360: 270 gives
  // 0.25 and 0 gives a full disc. At 360 nothing remains and no quad is made, so there is no
  // vertex to inspect.
  struct Case {
    float arc;
    size_t quads;
    float fill;
  };
  for (Case c : {Case{360, 0, 0}, Case{270, 1, 0.25f}, Case{0, 1, 1}}) {
    dial->SetFloat("_Arc2", c.arc);
    Frame();
    ASSERT_EQ(frame.world.quadCount(), c.quads) << "arc " << c.arc;
    if (c.quads == 0) continue;
    EXPECT_EQ(static_cast<int>(frame.world.vertices[0].mode), static_cast<int>(QuadMode::Disc));
    EXPECT_NEAR(frame.world.vertices[0].p1, c.fill, 1e-5f) << "arc " << c.arc;
  }
}

TEST_F(CollectorTest, AdsDrawOverEverythingAndTakeTheirTouches) {
  LocalAdBehaviour quick;
  // With no delay for start-up or loading, a few short updates are enough to have the ads ready.
  // The countdown stays at 3 seconds so that the state without a close control can be seen.
  quick.initDelaySeconds = 0;
  quick.loadDelaySeconds = 0;
  quick.interstitialCountdownSeconds = 3;
  LocalAdNetwork ads(quick);
  ads.InitializeSdk();
  ads.Update(0.01);
  ads.CreateBanner("banner", BannerPosition::BottomCenter);
  ads.ShowBanner("banner");
  ads.LoadInterstitial("inter");
  for (int i = 0; i < 5; ++i) ads.Update(0.01);
  BuildLevel(world, 0);

  world.Step(1.0f / 60);
  collector.Collect(world, 540, 960, frame, &ads);
  AdLayout layout = ComputeAdLayout(ads, 540, 960);
  ASSERT_TRUE(layout.bannerShown);
  EXPECT_EQ(layout.banner.y, 0);
  EXPECT_FALSE(RouteAdTouch(ads, 540, 960, {270, 480})) << "the game keeps touches outside the banner";

  ads.ShowInterstitial("inter");
  ads.Update(0.01);
  collector.Collect(world, 540, 960, frame, &ads);
  layout = ComputeAdLayout(ads, 540, 960);
  ASSERT_TRUE(layout.overlayShown);
  // The dimmer over the whole screen comes after every HUD quad.
  bool dimmer = false;
  size_t hudQuads = 0;
  for (size_t v = 0; v < frame.screen.vertices.size(); v += 4) {
    const QuadVertex* q = &frame.screen.vertices[v];
    // A quad whose opposite corners reach past all four edges of the 540 by 960 screen counts as
    // the dimmer. Quads are counted until it is found, so a count above zero proves that something
    // was drawn beneath it.
    if (q[0].x <= 0 && q[0].y <= 0 && q[2].x >= 540 && q[2].y >= 960)
      dimmer = true;
    else if (!dimmer)
      ++hudQuads;
  }
  EXPECT_TRUE(dimmer);
  EXPECT_GT(hudQuads, 0u);
  EXPECT_FALSE(layout.closeShown) << "no close control during the countdown";
  EXPECT_TRUE(RouteAdTouch(ads, 540, 960, {10, 10})) << "a full-screen ad takes every touch";

  // At most 400 updates of 0.01 make 4 seconds, more than the 3 second countdown. The limit lets
  // the test fail, not hang, if closing never becomes possible.
  for (int i = 0; i < 400 && !ads.Overlay().canClose; ++i) ads.Update(0.01);
  layout = ComputeAdLayout(ads, 540, 960);
  ASSERT_TRUE(layout.closeShown);
  EXPECT_TRUE(RouteAdTouch(ads, 540, 960, layout.close.center()));
  // The touch is taken at once, but the overlay is checked after a further update.
  ads.Update(0.01);
  EXPECT_FALSE(ads.Overlay().showing);
}

TEST_F(CollectorTest, HealthBarsFloatOverTheSoldiersFarthestFirst) {
  Level level = BuildLevel(world, 4);
  Frame();
  // Each bar is a backdrop and a fill: two world quads per soldier, above the head.
  ASSERT_EQ(frame.world.quadCount(), 8u);
  float lastDepth = 1e9f;
  const Camera* cam = Camera::main(world);
  // Eight vertices are one soldier's bar, backdrop then fill, so each turn reads a corner of the
  // next backdrop. Blended quads must be drawn from back to front; the slack of 0.5 allows for
  // bars of the same rank.
  for (size_t v = 0; v < frame.world.vertices.size(); v += 8) {
    const QuadVertex& q = frame.world.vertices[v];
    EXPECT_GT(q.y, 2.0f);
    float depth = cam->WorldToScreenPoint({q.x, q.y, q.z}).z;
    EXPECT_LE(depth, lastDepth + 0.5f);
    lastDepth = depth;
  }
  // The fill follows its amount.
  level.soldiers[0].barFill->fillAmount = 0.25f;
  Frame();
  float widest = 0, narrowest = 1e9f;
  for (size_t v = 0; v < frame.world.vertices.size(); v += 4) {
    // Vertices 0 and 3 span the quad's width. The backdrops are 1.1 wide and the changed fill is
    // 0.25 of 1.06, or 0.265, against the expected 0.275, so the tolerance has to cover the fill's
    // border. The other fills, at 0.8, come to about 0.85 and are neither extreme.
    Vector3 a{frame.world.vertices[v].x, 0, frame.world.vertices[v].z};
    Vector3 b{frame.world.vertices[v + 3].x, 0, frame.world.vertices[v + 3].z};
    float w = (b - a).Magnitude();
    widest = std::max(widest, w);
    narrowest = std::min(narrowest, w);
  }
  EXPECT_NEAR(narrowest, widest * 0.25f, 0.05f);
}

TEST_F(CollectorTest, AWarmFrameAllocatesNothing) {
  BuildLevel(world, 60);
  // The first frames let the collector's and the frame's buffers grow to the size this scene
  // needs. The world is then stepped once more before the scope opens, so the count covers Collect
  // alone and not the simulation.
  for (int i = 0; i < 10; ++i) Frame();
  world.Step(1.0f / 60);
  AllocationScope scope;
  for (int i = 0; i < 5; ++i) collector.Collect(world, 540, 960, frame);
  EXPECT_EQ(scope.count(), 0);
  // Sixty soldiers of thirteen parts are 780, and the scenery comes on top. This shows that the
  // frames without allocations really gathered the army.
  EXPECT_GT(collector.stats().meshParts, 60 * 13);
}

}  // namespace
