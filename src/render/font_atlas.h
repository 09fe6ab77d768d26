// The text font: glyphs of one TrueType font rendered as signed distance fields into one
// single-channel atlas, so a label reads sharp at any size with one texture for every text.
//
// The atlas is filled at start with every character the asset files use (glyph_scan.h) and grows
// by itself when a text shows a character it has not met yet; a frame that meets none allocates
// nothing. The renderer uploads the bitmap again when dirty() says it changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/math.h"

namespace bf {

struct Glyph {
  uint32_t codepoint = 0;
  // Texture coordinates of the glyph's cell, 0..1.
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  // The cell's box relative to the pen on the baseline, in atlas pixels at bakeSize(); y down.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float advance = 0;
  bool empty = true;    // nothing to draw (a space)
  bool inFont = false;  // the font has this character (else the font's missing-glyph box)
};

// Reads one code point from UTF-8 text at i and moves i past it; broken bytes read as U+FFFD.
uint32_t DecodeUtf8(std::string_view text, size_t& i);

class FontAtlas {
 public:
  static constexpr int kDefaultSize = 2048;

  explicit FontAtlas(int width = kDefaultSize, int height = kDefaultSize, float bakeSize = 40.0f);
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // The font file (TrueType or a collection, first face). False when it cannot be read.
  bool LoadFontFile(const std::string& path);
  bool LoadFontData(std::vector<unsigned char> data);
  bool loaded() const;
  const std::string& fontPath() const { return fontPath_; }

  // Adds the glyph if missing; null when the atlas is full (logged once) or no font is loaded.
  const Glyph* Add(uint32_t codepoint);
  void AddText(std::string_view utf8);
  // The glyph if already in the atlas.
  const Glyph* Find(uint32_t codepoint) const;
  // Finds or adds: what text drawing uses.
  const Glyph* Get(uint32_t codepoint) {
    return codepoint < 128 && ascii_[codepoint] ? ascii_[codepoint] : Add(codepoint);
  }
  bool FontHas(uint32_t codepoint) const;
  size_t glyphCount() const { return glyphs_.size(); }

  // Metrics in atlas pixels at bakeSize(); a text of font size S scales them by S / bakeSize().
  float bakeSize() const { return bakeSize_; }
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }  // negative: below the baseline
  float lineHeight() const { return ascent_ - descent_ + lineGap_; }
  // How many atlas pixels one step of the distance field's 0..1 value spans (for the shader).
  float distanceRange() const { return static_cast<float>(padding_) * 2; }

  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* pixels() const { return pixels_.data(); }
  bool dirty() const { return dirty_; }
  // The rows that changed since ClearDirty: [dirtyTop, dirtyBottom).
  int dirtyTop() const { return dirtyTop_; }
  int dirtyBottom() const { return dirtyBottom_; }
  void ClearDirty() {
    dirty_ = false;
    dirtyTop_ = height_;
    dirtyBottom_ = 0;
  }

 private:
  struct Font;
  Glyph* Rasterise(uint32_t codepoint);

  int width_, height_;
  float bakeSize_;
  int padding_ = 5;
  std::vector<uint8_t> pixels_;
  std::unique_ptr<Font> font_;
  std::string fontPath_;
  std::unordered_map<uint32_t, std::unique_ptr<Glyph>> glyphs_;
  Glyph* ascii_[128] = {};
  float ascent_ = 0, descent_ = 0, lineGap_ = 0;
  // Shelf packing: the current row's top, its height and the next free x.
  int shelfY_ = 1, shelfH_ = 0, penX_ = 1;
  bool full_ = false;
  bool dirty_ = true;
  int dirtyTop_ = 0, dirtyBottom_ = 0;
};

// How a label is placed in its rectangle (the platform's TextAlignment, in two parts).
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
  float fontSize = 24;  // pixels (or world units) per em
  HAlign h = HAlign::Center;
  VAlign v = VAlign::Middle;
  float lineSpacing = 1;
  bool wrap = true;
};

// One glyph's quad: corners in the rectangle's space (x right, y up, origin bottom-left of rect).
struct GlyphQuad {
  float x0, y0, x1, y1;
  const Glyph* glyph;
};

// Lays text out in a rectangle of width x height (y up) and calls emit for every visible glyph.
// Words wrap at the width when style.wrap is set; CJK characters may break anywhere. Allocates
// nothing.
template <class Emit>
void LayoutText(FontAtlas& atlas, std::string_view text, float width, float height, const TextStyle& style,
                Emit&& emit);

// The width of the widest line and the total height, without wrapping.
Vector2 MeasureText(FontAtlas& atlas, std::string_view text, float fontSize, float lineSpacing = 1);

// ---------------------------------------------------------------- layout (inline: templates)

namespace text_detail {

inline bool IsBreakable(uint32_t cp) { return cp >= 0x2E80; }  // CJK and beyond: break anywhere
inline bool IsSpace(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000; }

// Finds the end of the line that starts at begin: the byte index where the line stops and the
// index where the next line starts, and the line's width in font pixels at scale.
inline void NextLine(FontAtlas& atlas, std::string_view text, size_t begin, float maxWidth, float scale, bool wrap,
                     size_t& lineEnd, size_t& nextStart, float& lineWidth) {
  size_t i = begin;
  float w = 0;
  size_t lastBreakEnd = std::string_view::npos, lastBreakNext = 0;
  float widthAtBreak = 0;
  while (i < text.size()) {
    size_t at = i;
    uint32_t cp = DecodeUtf8(text, i);
    if (cp == '\n') {
      lineEnd = at;
      nextStart = i;
      lineWidth = w;
      return;
    }
    const Glyph* g = atlas.Get(cp);
    float adv = g ? g->advance * scale : 0;
    if (wrap && maxWidth > 0 && w + adv > maxWidth && at > begin) {
      if (IsSpace(cp)) {
        // Break at this space and drop it.
        lineEnd = at;
        nextStart = i;
        lineWidth = w;
        return;
      }
      if (lastBreakEnd != std::string_view::npos) {
        lineEnd = lastBreakEnd;
        nextStart = lastBreakNext;
        lineWidth = widthAtBreak;
        return;
      }
      lineEnd = at;  // one long word: break inside it
      nextStart = at;
      lineWidth = w;
      return;
    }
    if (IsSpace(cp)) {
      lastBreakEnd = at;
      lastBreakNext = i;
      widthAtBreak = w;
    } else if (IsBreakable(cp)) {
      lastBreakEnd = i;
      lastBreakNext = i;
      widthAtBreak = w + adv;
    }
    w += adv;
  }
  lineEnd = text.size();
  nextStart = text.size();
  lineWidth = w;
}

}  // namespace text_detail

template <class Emit>
void LayoutText(FontAtlas& atlas, std::string_view text, float width, float height, const TextStyle& style,
                Emit&& emit) {
  if (text.empty() || !atlas.loaded()) return;
  const float scale = style.fontSize / atlas.bakeSize();
  const float lineH = atlas.lineHeight() * scale * style.lineSpacing;
  // First pass: count lines for the vertical placement.
  int lines = 0;
  for (size_t pos = 0;;) {
    size_t end, next;
    float w;
    text_detail::NextLine(atlas, text, pos, width, scale, style.wrap, end, next, w);
    ++lines;
    if (next >= text.size()) break;
    pos = next;
  }
  const float blockH = atlas.ascent() * scale - atlas.descent() * scale + lineH * static_cast<float>(lines - 1);
  float top;  // y of the first line's top, y up
  switch (style.v) {
    case VAlign::Top:
      top = height;
      break;
    case VAlign::Bottom:
      top = blockH;
      break;
    default:
      top = height * 0.5f + blockH * 0.5f;
      break;
  }
  float baseline = top - atlas.ascent() * scale;
  for (size_t pos = 0;;) {
    size_t end, next;
    float w;
    text_detail::NextLine(atlas, text, pos, width, scale, style.wrap, end, next, w);
    float x = style.h == HAlign::Left ? 0 : (style.h == HAlign::Right ? width - w : (width - w) * 0.5f);
    for (size_t i = pos; i < end;) {
      uint32_t cp = DecodeUtf8(text, i);
      const Glyph* g = atlas.Get(cp);
      if (!g) continue;
      if (!g->empty) {
        emit(GlyphQuad{x + g->x0 * scale, baseline - g->y1 * scale, x + g->x1 * scale, baseline - g->y0 * scale, g});
      }
      x += g->advance * scale;
    }
    if (next >= text.size()) break;
    pos = next;
    baseline -= lineH;
  }
}

}  // namespace bf
