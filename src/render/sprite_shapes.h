// No art files: every sprite name the scenes use is drawn as a shape. The name picks it (case
// does not matter):
//   "" (none)                         a plain rectangle
//   circle, dot, knob, disc, joystick  a disc
//   ring, dial, radial                 a ring
//   arrow, triangle, pointer           a triangle pointing up
//   glow, soft, particle, spark        a soft round spot
//   anything else                      a rectangle with rounded corners
#pragma once

#include <string_view>

#include "render/frame_data.h"

namespace bf {

enum class SpriteShape { Rect, RoundRect, Disc, Ring, Triangle, Soft };

SpriteShape ShapeForSprite(std::string_view sprite);

}  // namespace bf
