// The text font: every character the scene files show is in the atlas from the start (and in the
// font, not its missing-glyph box), UTF-8 is read safely, and labels wrap and align in their boxes.
#include "render/font_atlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "render/glyph_scan.h"

using namespace bf;

namespace {

// Checks the text font from bytes to placed quads: decoding UTF-8, finding or adding glyphs in the
// atlas, then laying labels out in a box. Find only looks a character up, while Get and Add can
// put a new one in, and the tests lean on that difference by comparing glyph counts and the dirty
// flag around such calls. The layout tests gather the quads LayoutText hands out into one bounding
// box and check its edges with a few units of tolerance, because exact glyph shapes depend on the
// font.
const std::string kAssets = std::string(BF_SOURCE_DIR) + "/assets";
const std::string kDemo = std::string(BF_SOURCE_DIR) + "/tests/render/fixtures/demo";

// Texts of the scene and template files below root.
std::vector<std::string> SceneTexts(const std::string& root) {
  std::vector<std::string> texts;
  CollectAssetTexts(root + "/scenes", texts);
  CollectAssetTexts(root + "/templates", texts);
  return texts;
}

void ExpectEveryGlyph(FontAtlas& atlas, const std::vector<std::string>& texts) {
  const size_t baked = atlas.glyphCount();
  for (const std::string& t : texts) {
    // No increment here: DecodeUtf8 moves i past the bytes it read.
    for (size_t i = 0; i < t.size();) {
      uint32_t cp = DecodeUtf8(t, i);
      // Control characters such as newline need no glyph.
      if (cp < 32) continue;
      const Glyph* g = atlas.Find(cp);
      ASSERT_NE(g, nullptr) << "U+" << std::hex << cp << " of \"" << t << "\" was not baked";
      EXPECT_TRUE(g->inFont) << "the font lacks U+" << std::hex << cp << " of \"" << t << "\"";
      // The ordinary space and the full-width space U+3000 are the two characters allowed to have
      // no ink.
      if (cp != ' ' && cp != 0x3000) {
        EXPECT_FALSE(g->empty) << "U+" << std::hex << cp << " draws nothing";
      }
    }
  }
  EXPECT_EQ(atlas.glyphCount(), baked) << "finding them added nothing";
}

TEST(FontAtlas, HoldsEveryCharacterOfTheSceneFilesAndTheCodesCaptions) {
  for (const std::string& root : {kAssets, kDemo}) {
    SCOPED_TRACE(root);
    // A fresh atlas per root, so glyphs baked for one set of files can't hide a gap in the other.
    FontAtlas atlas;
    ASSERT_TRUE(BuildGameFontAtlas(atlas, root)) << "install fonts-wqy-microhei";
    std::vector<std::string> texts = SceneTexts(root);
    texts.push_back("等级  2");  // the upgrade caption the code writes
    texts.push_back("等级 : 3");
    ExpectEveryGlyph(atlas, texts);
  }
}

TEST(FontAtlas, AddsACharacterItHasNotMetAndSaysItChanged) {
  FontAtlas atlas(512, 512);
  ASSERT_TRUE(atlas.LoadFontFile(FindFontFile(kAssets)));
  atlas.AddText("abc");
  // Cleared after the first glyphs went in, so the flag seen below can only come from Get.
  atlas.ClearDirty();
  const size_t n = atlas.glyphCount();
  // Must come before Get, which adds the character and would make this lookup succeed.
  EXPECT_EQ(atlas.Find(0x5821), nullptr);  // 堡
  const Glyph* g = atlas.Get(0x5821);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->inFont);
  EXPECT_EQ(atlas.glyphCount(), n + 1);
  EXPECT_TRUE(atlas.dirty());
  EXPECT_GT(g->u1, g->u0);
  EXPECT_GT(g->v1, g->v0);
}

TEST(FontAtlas, AFullAtlasRefusesMoreGlyphsAndKeepsTheOnesItHas) {
  std::vector<std::string> log;
  LogSink previous = SetLogSink([&](std::string_view l) { log.emplace_back(l); });
  FontAtlas atlas(64, 64);
  ASSERT_TRUE(atlas.LoadFontFile(FindFontFile(kAssets)));
  const Glyph* a = atlas.Add('A');
  ASSERT_NE(a, nullptr);
  int refused = 0;
  // Tries 64 different characters, U+4E00 to U+4E3F, in a 64 by 64 atlas and counts the null
  // results.
  for (uint32_t cp = 0x4E00; cp < 0x4E40; ++cp) refused += atlas.Add(cp) == nullptr;
  EXPECT_GT(refused, 0);
  // Compares addresses: the pointer Add returned must still be the glyph's after the later
  // additions and refusals.
  EXPECT_EQ(atlas.Find('A'), a);
  // A label with characters that did not fit draws the ones that did.
  int quads = 0;
  // U+5821 lies outside the range tried above, so layout meets it for the first time with the
  // atlas already full.
  LayoutText(atlas, "A\u5821\u5821", 64, 64, TextStyle{}, [&](const GlyphQuad&) { ++quads; });
  EXPECT_EQ(quads, 1);
  SetLogSink(previous);
  EXPECT_EQ(log.size(), 1u) << "said once";
}

TEST(Utf8, DecodesAndSurvivesBrokenBytes) {
  struct Case {
    std::string text;
    std::vector<uint32_t> cps;
  };
  // Each broken sequence yields one U+FFFD and swallows no valid character: E7 AD at the end gives
  // a single U+FFFD, while E7 followed by 'a' gives U+FFFD and then 'a'.
  const Case cases[] = {
      {"Az", {'A', 'z'}},
      {"\xC3\xA9", {0xE9}},  // é
      {"等级", {0x7B49, 0x7EA7}},
      {"\xF0\x9F\x99\x82", {0x1F642}},  // four bytes
      {"\xFF"
       "a",
       {0xFFFD, 'a'}},         // a byte no character starts with
      {"\xE7\xAD", {0xFFFD}},  // cut short at the end
      {"\xE7"
       "a",
       {0xFFFD, 'a'}},  // a continuation missing in the middle
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    // Ends only if DecodeUtf8 moves i forward on broken bytes too.
    for (size_t i = 0; i < c.text.size();) got.push_back(DecodeUtf8(c.text, i));
    EXPECT_EQ(got, c.cps) << c.text;
  }
}

class Layout : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(atlas.LoadFontFile(FindFontFile(kAssets))); }
  struct Box {
    // Starts inside out, so the first quad sets all four edges; with no quads it stays that way.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    int glyphs = 0;
    std::vector<float> baselines;
  };
  Box Lay(const std::string& text, float w, float h, TextStyle style) {
    Box b;
    LayoutText(atlas, text, w, h, style, [&](const GlyphQuad& q) {
      b.x0 = std::min(b.x0, q.x0);
      b.y0 = std::min(b.y0, q.y0);
      b.x1 = std::max(b.x1, q.x1);
      b.y1 = std::max(b.y1, q.y1);
      ++b.glyphs;
      // Snaps to the nearest multiple of 4 so small differences between glyphs don't count as new
      // lines: 101 and 98 both become 100.
      float line = std::round(q.y1 / 4) * 4;
      if (std::find(b.baselines.begin(), b.baselines.end(), line) == b.baselines.end()) b.baselines.push_back(line);
    });
    return b;
  }
  FontAtlas atlas{1024, 1024};
};

TEST_F(Layout, WrapsWordsAndCjkInsideTheWidth) {
  TextStyle style;
  style.fontSize = 20;
  Box words = Lay("build the barrack now", 90, 200, style);
  EXPECT_GE(words.baselines.size(), 3u);
  EXPECT_GE(words.x0, -2);
  EXPECT_LE(words.x1, 92);
  // No spaces here, so the breaks have to fall between characters.
  Box cjk = Lay("等级等级等级等级等级", 70, 200, style);
  EXPECT_GE(cjk.baselines.size(), 3u);
  EXPECT_LE(cjk.x1, 72);
  style.wrap = false;
  Box one = Lay("build the barrack now", 90, 200, style);
  EXPECT_EQ(one.baselines.size(), 1u);
  EXPECT_GT(one.x1, 90) << "without wrapping the line runs past the box";
}

TEST_F(Layout, AlignsInTheBox) {
  TextStyle style;
  style.fontSize = 30;
  struct Case {
    HAlign h;
    VAlign v;
  };
  for (Case c :
       {Case{HAlign::Left, VAlign::Top}, Case{HAlign::Center, VAlign::Middle}, Case{HAlign::Right, VAlign::Bottom}}) {
    style.h = c.h;
    style.v = c.v;
    Box b = Lay("12/30", 300, 200, style);
    // Stops before the edges are used if glyphs are missing, since an empty box would give a
    // meaningless middle.
    ASSERT_EQ(b.glyphs, 5);
    float mid = (b.x0 + b.x1) / 2, vmid = (b.y0 + b.y1) / 2;
    if (c.h == HAlign::Left) {
      EXPECT_LT(b.x0, 6);
    }
    if (c.h == HAlign::Center) {
      EXPECT_NEAR(mid, 150, 6);
    }
    if (c.h == HAlign::Right) {
      EXPECT_GT(b.x1, 294);
    }
    if (c.v == VAlign::Top) {
      // y grows upward, so text at the top of the 200-high box reaches above 180.
      EXPECT_GT(b.y1, 180);
    }
    if (c.v == VAlign::Middle) {
      EXPECT_NEAR(vmid, 100, 8);
    }
    if (c.v == VAlign::Bottom) {
      EXPECT_LT(b.y0, 20);
    }
  }
}

}  // namespace
