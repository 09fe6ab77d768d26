/*
 * Decodes UTF-8 and turns characters of one TrueType font into distance-field cells packed in a
 * shared bitmap. Until a font is loaded, adding gives null and measuring gives zero. A request
 * first looks for a stored glyph; a miss reaches Rasterise, which places the cell on the current
 * shelf, fills in its metrics and widens the dirty rows for the next upload. Glyph pointers stay
 * valid as the table grows, but loading another font frees them.
 */
#include "render/font_atlas.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include <stb/stb_truetype.h>

#include "platform/base/log.h"

namespace bf {

// Needs i < text.size(). It moves i by at least one byte, so loops over a text end even on broken
// input. The lead byte's top bits tell how many continuation bytes follow, each adding six bits:
// E4 B8 AD starts as 4, becomes 0x138, then 0x4E2D.
uint32_t DecodeUtf8(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
  if (extra < 0) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    size_t at = i + static_cast<size_t>(k);
    // A sequence cut short or broken: one replacement for what was read, and go on after it.
    if (at >= text.size() || (byte(at) & 0xC0) != 0x80) {
      // The byte that broke the sequence is not consumed: the next call reads it as a lead byte,
      // so a good character after a cut one survives.
      i = at;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(at) & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

struct FontAtlas::Font {
  // stb_truetype keeps a pointer to these bytes, not a copy, so they must live as long as info and
  // must not be reallocated.
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  float scale = 1;
};

FontAtlas::FontAtlas(int width, int height, float bakeSize)
    : width_(width), height_(height), bakeSize_(bakeSize), pixels_(static_cast<size_t>(width) * height, 0) {
  glyphs_.reserve(1024);
  dirtyBottom_ = height_;
}

FontAtlas::~FontAtlas() = default;

bool FontAtlas::loaded() const { return font_ != nullptr; }

bool FontAtlas::LoadFontFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!LoadFontData(std::move(data))) return false;
  fontPath_ = path;
  return true;
}

// Builds a separate Font and swaps it in only once stb accepts it, so a failed load leaves the old
// font and its glyphs usable.
bool FontAtlas::LoadFontData(std::vector<unsigned char> data) {
  auto f = std::make_unique<Font>();
  f->data = std::move(data);
  if (f->data.empty()) return false;
  int offset = stbtt_GetFontOffsetForIndex(f->data.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&f->info, f->data.data(), offset)) return false;
  f->scale = stbtt_ScaleForPixelHeight(&f->info, bakeSize_);
  int asc, desc, gap;
  stbtt_GetFontVMetrics(&f->info, &asc, &desc, &gap);
  ascent_ = static_cast<float>(asc) * f->scale;
  descent_ = static_cast<float>(desc) * f->scale;
  lineGap_ = static_cast<float>(gap) * f->scale;
  font_ = std::move(f);
  // A fresh font invalidates every glyph baked so far.
  glyphs_.clear();
  // These point at glyphs owned by glyphs_, which were just freed; left set, Find would return
  // dangling pointers for ASCII.
  std::memset(ascii_, 0, sizeof(ascii_));
  std::fill(pixels_.begin(), pixels_.end(), 0);
  shelfY_ = 1;
  shelfH_ = 0;
  penX_ = 1;
  full_ = false;
  dirty_ = true;
  dirtyTop_ = 0;
  dirtyBottom_ = height_;
  return true;
}

bool FontAtlas::FontHas(uint32_t codepoint) const {
  return font_ && stbtt_FindGlyphIndex(&font_->info, static_cast<int>(codepoint)) != 0;
}

const Glyph* FontAtlas::Find(uint32_t codepoint) const {
  if (codepoint < 128) return ascii_[codepoint];
  auto it = glyphs_.find(codepoint);
  return it == glyphs_.end() ? nullptr : it->second.get();
}

const Glyph* FontAtlas::Add(uint32_t codepoint) {
  if (const Glyph* g = Find(codepoint)) return g;
  if (!font_) return nullptr;
  return Rasterise(codepoint);
}

void FontAtlas::AddText(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = DecodeUtf8(utf8, i);
    if (cp != '\n' && cp != '\r') Add(cp);
  }
}

Glyph* FontAtlas::Rasterise(uint32_t codepoint) {
  auto g = std::make_unique<Glyph>();
  g->codepoint = codepoint;
  int glyphIndex = stbtt_FindGlyphIndex(&font_->info, static_cast<int>(codepoint));
  g->inFont = glyphIndex != 0;
  int adv, lsb;
  stbtt_GetGlyphHMetrics(&font_->info, glyphIndex, &adv, &lsb);
  g->advance = static_cast<float>(adv) * font_->scale;
  if (codepoint == '\t') g->advance *= 4;

  int w = 0, h = 0, xoff = 0, yoff = 0;
  unsigned char* sdf = nullptr;
  // Spaces get no cell: they are stored with their advance alone and can still be added when the
  // bitmap is full.
  if (!text_detail::IsSpace(codepoint)) {
    // 128 on the outline, falling by 128 / padding per pixel outward.
    sdf = stbtt_GetGlyphSDF(&font_->info, font_->scale, glyphIndex, padding_, 128,
                            128.0f / static_cast<float>(padding_), &w, &h, &xoff, &yoff);
  }
  if (sdf && w > 0 && h > 0) {
    // The cell and a one-pixel gap must fit in the row, else a new shelf opens below the tallest
    // cell. At width 2048, pen 2010 and w 40 need 2051, so a shelf at 1 of height 50 is followed
    // by one at 52.
    if (penX_ + w + 1 > width_) {
      shelfY_ += shelfH_ + 1;
      shelfH_ = 0;
      penX_ = 1;
    }
    if (shelfY_ + h + 1 > height_) {
      if (!full_)
        Log("font atlas: full at " + std::to_string(glyphs_.size()) + " glyphs; further characters are not drawn");
      full_ = true;
      stbtt_FreeSDF(sdf, nullptr);
      return nullptr;
    }
    for (int y = 0; y < h; ++y)
      std::memcpy(&pixels_[static_cast<size_t>(shelfY_ + y) * width_ + penX_], sdf + static_cast<size_t>(y) * w,
                  static_cast<size_t>(w));
    g->u0 = static_cast<float>(penX_) / static_cast<float>(width_);
    g->v0 = static_cast<float>(shelfY_) / static_cast<float>(height_);
    g->u1 = static_cast<float>(penX_ + w) / static_cast<float>(width_);
    g->v1 = static_cast<float>(shelfY_ + h) / static_cast<float>(height_);
    g->x0 = static_cast<float>(xoff);
    g->y0 = static_cast<float>(yoff);
    g->x1 = static_cast<float>(xoff + w);
    g->y1 = static_cast<float>(yoff + h);
    g->empty = false;
    penX_ += w + 1;
    if (h > shelfH_) shelfH_ = h;
    dirty_ = true;
    dirtyTop_ = std::min(dirtyTop_, shelfY_);
    dirtyBottom_ = std::max(dirtyBottom_, shelfY_ + h);
  }
  if (sdf) stbtt_FreeSDF(sdf, nullptr);
  Glyph* raw = g.get();
  if (codepoint < 128) ascii_[codepoint] = raw;
  glyphs_[codepoint] = std::move(g);
  return raw;
}

// Sums advances line by line, adding characters the atlas lacks on the way. Empty text still has
// the height of one line, and a glyph that cannot be added takes no width.
Vector2 MeasureText(FontAtlas& atlas, std::string_view text, float fontSize, float lineSpacing) {
  if (!atlas.loaded()) return {};
  const float scale = fontSize / atlas.bakeSize();
  float widest = 0, w = 0;
  int lines = 1;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = DecodeUtf8(text, i);
    if (cp == '\n') {
      widest = w > widest ? w : widest;
      w = 0;
      ++lines;
      continue;
    }
    if (const Glyph* g = atlas.Get(cp)) w += g->advance * scale;
  }
  widest = w > widest ? w : widest;
  float h = (atlas.ascent() - atlas.descent()) * scale + atlas.lineHeight() * scale * lineSpacing * (lines - 1);
  return {widest, h};
}

}  // namespace bf
