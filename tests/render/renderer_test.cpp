// The GL renderer on an offscreen GLES 3 context: faces lit by the sun, shadows where the sun is
// blocked, text on screen, a count of draw calls that the army's size does not change, and no
// allocation in a warm frame's collection and submission.
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "alloc_counter.h"
#include "army_fixture.h"
#include "render/font_atlas.h"
#include "render/glyph_scan.h"
#include "render/offscreen_context.h"
#include "render/scene_collector.h"
#include "world_fixture.h"

using namespace bf;
using namespace bf::test;

namespace {

constexpr int kW = 360, kH = 640;

struct Pixel {
  float r, g, b;
  float luma() const { return 0.3f * r + 0.59f * g + 0.11f * b; }
};

class RendererTest : public test::WorldFixture {
 protected:
  void SetUp() override {
    std::string error;
    if (!gl.Create(kW, kH, &error)) GTEST_SKIP() << "no offscreen OpenGL ES 3: " << error;
    ASSERT_TRUE(renderer.Init(&error)) << error;
    ASSERT_TRUE(font.LoadFontFile(FindFontFile(std::string(BF_SOURCE_DIR) + "/assets")));
    renderer.SetFontAtlas(&font);
    collector.SetFont(&font);
    Screen::SetSize(kW, kH);
    LoadGameMaterials();
  }
  void TearDown() override { renderer.Shutdown(); }
  void Draw(World& w) {
    w.Step(1.0f / 60);
    collector.Collect(w, kW, kH, frame);
    gl.Bind();
    renderer.Render(frame);
    Renderer::ReadPixels(kW, kH, pixels);
  }
  // The pixel where a world point lands (rows of pixels run top-down).
  Pixel At(const Vector3& worldPoint) const {
    Vector3 s = Camera::main(world)->WorldToScreenPoint(worldPoint);
    return AtScreen(s.x, s.y);
  }
  Pixel AtScreen(float x, float y) const {
    int px = std::clamp(static_cast<int>(x), 0, kW - 1), py = std::clamp(kH - 1 - static_cast<int>(y), 0, kH - 1);
    const uint8_t* p = &pixels[(static_cast<size_t>(py) * kW + static_cast<size_t>(px)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
  }

  OffscreenContext gl;
  Renderer renderer;
  FontAtlas font;
  SceneCollector collector;
  FrameData frame;
  std::vector<uint8_t> pixels;
};

TEST_F(RendererTest, TheSunLightsTopsAndBoxesCastShadows) {
  GameObject* cam = world.CreateObject("Main Camera");
  cam->transform()->SetLocalPosition({0, 12, -12});
  cam->transform()->SetLocalRotation(Quaternion::Euler(45, 0, 0));
  cam->AddComponent<Camera>();
  AddModel(world.CreateObject("Ground"), {Part(PrimitiveKind::Plane, {}, {40, 1, 40}, Color::white(), "ground")})
      ->shadowCaster = false;
  AddModel(world.CreateObject("Box"), {Part(PrimitiveKind::Box, {0, 2, 0}, {2, 4, 2}, Color::white(), "stone")});
  Draw(world);

  Pixel top = At({0, 4, 0}), front = At({0, 2, -1});
  EXPECT_GT(top.luma(), front.luma() + 0.05f) << "the sun stands high: tops are brighter than sides";

  // The sun comes from the right and the front, so the box's shadow falls behind it to the left.
  const Vector3 d = frame.light.direction.Normalized();
  const Vector3 shade = Vector3{-1, 2, 1} + d * (2 / -d.y);  // where the sun ray past the box's left edge lands
  const Vector3 open{-shade.x, 0, shade.z};                  // the same spot on the right: in the sun
  Pixel inShadow = At(shade), inSun = At(open);
  EXPECT_LT(inShadow.luma(), inSun.luma() * 0.85f) << "shadowed ground is darker";
  // Colour stays the ground's: shading darkens, it does not repaint.
  EXPECT_GT(inShadow.r, inShadow.b);
}

TEST_F(RendererTest, TextIsDrawnWhereTheLabelIsAlsoWithCharactersMetLater) {
  Level level = BuildLevel(world, 0);
  auto measure = [&](int& ink, int& panel) {
    Vector3 c[4];
    level.levelText->GetComponent<RectTransform>()->GetWorldCorners(c);
    ink = panel = 0;
    for (float y = c[0].y; y < c[1].y; y += 1)
      for (float x = c[0].x; x < c[2].x; x += 1) {
        Pixel p = AtScreen(x, y);
        if (p.luma() > 0.85f)
          ++ink;
        else if (p.luma() < 0.35f)
          ++panel;
      }
  };
  int ink = 0, panel = 0;
  Draw(world);
  measure(ink, panel);
  EXPECT_GT(ink, 60) << "white strokes of 等级 2";
  EXPECT_GT(panel, ink) << "on the dark panel";
  // Characters no asset names reach the atlas and the texture during play.
  level.levelText->text = "堡垒";
  Draw(world);
  measure(ink, panel);
  EXPECT_GT(ink, 60) << "white strokes of 堡垒";
}

TEST_F(RendererTest, DrawCallsStayFewWhateverTheArmy) {
  World small;
  World::SetCurrent(&small);
  BuildLevel(small, 10);
  for (int i = 0; i < 3; ++i) Draw(small);
  const int fewCalls = renderer.stats().drawCalls;
  const int fewInstances = renderer.stats().instances;

  World::SetCurrent(&world);
  BuildLevel(world, 400);
  for (int i = 0; i < 3; ++i) Draw(world);
  const RenderStats& s = renderer.stats();
  EXPECT_GT(s.instances, fewInstances * 10);
  EXPECT_EQ(s.drawCalls, fewCalls);
  EXPECT_LE(s.drawCalls, 64);
}

TEST_F(RendererTest, AWarmFrameCollectsAndSubmitsWithoutAllocating) {
  BuildLevel(world, 300);
  for (int i = 0; i < 10; ++i) Draw(world);
  world.Step(1.0f / 60);
  AllocationScope scope;
  for (int i = 0; i < 3; ++i) {
    collector.Collect(world, kW, kH, frame);
    gl.Bind();
    renderer.Render(frame);
  }
  EXPECT_EQ(scope.count(), 0);
}

}  // namespace
