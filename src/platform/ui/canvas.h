// Canvases: the roots that UI rectangles are laid out and drawn on.
//
// A screen-space canvas covers the screen. Its world space is screen pixels (origin bottom-left),
// and with a reference resolution its units scale with the screen, so a layout made for one
// phone fits another. A world-space canvas is an ordinary object in the level (health bars, the
// floating texts); its rectangles are in its own local units. Only screen-space canvases take
// touches.
#pragma once

#include <vector>

#include "platform/base/math.h"
#include "platform/scene/camera.h"
#include "platform/scene/object.h"
#include "platform/ui/rect.h"

namespace bf {

class World;

enum class RenderMode { ScreenSpaceOverlay, WorldSpace };

class Canvas : public Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  // Higher is drawn above and takes touches first; equal orders go by enable order.
  int sortingOrder = 0;
  // The screen size the layout was made for; zero keeps one unit per pixel.
  Vector2 referenceResolution;
  // How the scale follows the screen: 0 by width, 1 by height, between the two blended.
  float matchWidthOrHeight = 0;

  // Screen pixels per canvas unit (1 for world-space canvases).
  float scaleFactor() const;
  bool isRootCanvas() const;
  Canvas* rootCanvas();
  // The canvas rectangle in its local space.
  Rect rect() const;

  // Places every rectangle below; runs every frame after the updates, and before touches are
  // tested, so game code only needs it to read positions it has just changed.
  void Layout();

  // Enabled root canvases of a world in drawing order (lowest first); out is cleared first.
  static void Collect(const World& world, std::vector<Canvas*>& out);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  friend class RectTransform;
  // Lays out a subtree; parentRect is null where the parent does not lay its children out, and
  // parentChanged tells that the parent's rectangle is new.
  static void LayoutTree(Transform* t, const Rect* parentRect, bool parentChanged);
  static void LayoutChildren(Transform* t, const Rect* parentRect, bool parentChanged);
  // A world-space canvas placed by its transform alone, laid out before, with nothing marked.
  bool Settled() const;
  // Marks the rectangles just below (they are laid out in this canvas's rectangle, or no longer).
  void MarkChildren();

  LayoutMarks marks_;
  // The rectangle handed to the children at the last layout, and whether it was the screen's.
  Rect laidOutRect_;
  bool laidOut_ = false;
  bool laidOutOnScreen_ = false;
  // A world-space canvas laid out in a parent's rectangle, and that rectangle.
  bool byParent_ = false;
  Rect parentRect_;
};

}  // namespace bf
