// The UI widgets: canvases, rectangles, groups, buttons, images, text labels and sprites, and
// the touch test that finds what a finger lands on.
#pragma once

#include "platform/base/math.h"
#include "platform/scene/camera.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/group.h"
#include "platform/ui/rect.h"
#include "platform/ui/sprite.h"

namespace bf {

class World;

// What a touch landed on: the topmost rectangle that catches touches (a raycast-target graphic
// or a button) on the screen-space canvases, and the enabled button it belongs to (its own
// object's or the nearest above it), if any. Rectangles under a group with opacity 0 or that lets
// touches through catch nothing.
struct UIHit {
  GameObject* object = nullptr;
  Button* button = nullptr;
  Canvas* canvas = nullptr;
};

// Lays out the canvases and finds the topmost hit at a screen point; false when the point is on
// no UI at all.
bool RaycastUI(World& world, Vector2 screen, UIHit& hit);

}  // namespace bf
