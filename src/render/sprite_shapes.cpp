/*
 * Turns a sprite name into a shape by searching it for known words, one group after another. The
 * first group that matches wins, so "glow_ring" is Soft and not Ring.
 */
#include "render/sprite_shapes.h"

#include <cctype>

namespace bf {

namespace {

// Only hay is lowered, so needles must be lower case. An empty needle matches at once.
bool Has(std::string_view hay, std::string_view needle) {
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && std::tolower(static_cast<unsigned char>(hay[i + k])) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

}  // namespace

SpriteShape ShapeForSprite(std::string_view s) {
  if (s.empty()) return SpriteShape::Rect;
  for (std::string_view n : {"glow", "soft", "particle", "spark"})
    if (Has(s, n)) return SpriteShape::Soft;
  for (std::string_view n : {"ring", "dial", "radial"})
    if (Has(s, n)) return SpriteShape::Ring;
  for (std::string_view n : {"circle", "dot", "knob", "disc", "joystick"})
    if (Has(s, n)) return SpriteShape::Disc;
  for (std::string_view n : {"arrow", "triangle", "pointer"})
    if (Has(s, n)) return SpriteShape::Triangle;
  return SpriteShape::RoundRect;
}

}  // namespace bf
