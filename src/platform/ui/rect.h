// UI rectangles: a size and place relative to the parent rectangle, by anchors and a pivot.
//
// The anchors are fractions of the parent rectangle (0,0 its bottom-left, 1,1 its top-right).
// With both anchors at one point the rectangle has the size sizeDelta and its pivot sits
// anchoredPosition away from that point; with anchors apart the rectangle stretches with the
// parent and sizeDelta is what it adds to the anchored span. The object's local origin is the
// pivot, so rotations and scales (a popup scaled to zero) turn and shrink the rectangle about it.
//
// The layout writes the transform's local x and y from the anchors, every frame after the
// updates (Canvas::Layout). Moving the transform directly (a tween, or placing a marker at a
// screen point) is kept: the next layout reads the move back into anchoredPosition. Under a
// canvas, place rectangles by anchoredPosition: it wins over the transform at the first layout.
// The layout remembers what it last worked from (the fields, the parent's rectangle and the
// transform's place) and passes over a rectangle whose inputs all read the same: comparing by
// value catches every write, whether from game code, a scene, the console or a tween.
// A rectangle whose parent has no rectangle (the root of a world-space canvas) is placed by its
// transform alone, and its anchoredPosition mirrors the transform.
#pragma once

#include "platform/base/math.h"
#include "platform/scene/camera.h"
#include "platform/scene/object.h"

namespace bf {

class Canvas;

class RectTransform : public Component {
 public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};

  // The rectangle in its own local space (the pivot at the origin).
  Rect rect() const;
  Vector2 size() const { return rect().size(); }

  // Change the layout and place the transform at once.
  void SetAnchoredPosition(Vector2 p);
  void SetSizeDelta(Vector2 s);
  void SetSize(Vector2 size);  // sizeDelta such that the rectangle has this size
  // Moves the transform to a world position (on a screen-space canvas, a screen pixel with a
  // depth); anchoredPosition follows.
  void SetPosition(const Vector3& world);

  // Corners in world space: bottom-left, top-left, top-right, bottom-right. On a screen-space
  // canvas world space is screen pixels.
  void GetWorldCorners(Vector3 out[4]) const;
  // Whether a screen point falls inside the rectangle of a screen-space canvas. A rectangle
  // scaled to zero contains nothing.
  bool ContainsScreenPoint(Vector2 screen) const;

  // The canvas this rectangle is drawn on (the nearest above it, or on its own object).
  Canvas* canvas() const;

  // Places the transform inside a parent rectangle and returns its own; called by the layout.
  Rect ApplyLayout(const Rect& parentRect);
  // Reads a direct move of the transform back into anchoredPosition.
  void SyncFromTransform();
  // How many times the layout has worked this rectangle out (it passes over unchanged ones).
  uint32_t layoutCount() const { return layouts_; }

  void Awake() override;

 private:
  friend class Canvas;
  // The parent's rectangle, false when the parent does not lay this one out.
  bool ParentRect(Rect& out) const;
  // The rectangle inside a parent's (null: laid out by no parent).
  Rect RectInParent(const Rect* parentRect) const;
  Vector2 AnchorReference(const Rect& parentRect) const;
  void MarkApplied(Vector2 reference);

  // What the layout last worked from, bit for bit (equal bits are equal values; the rare value
  // with two spellings, 0 and -0, only costs a layout), and what it found.
  static constexpr int kInputWords = 8;
  using Inputs = uint64_t[kInputWords];
  void ReadInputs(const Rect& parentRect, Vector2 local, Inputs& out) const;

  Vector2 appliedLocal_;
  Vector2 appliedReference_;
  bool applied_ = false;
  bool laidOut_ = false;
  uint32_t layouts_ = 0;
  Inputs inputs_{};
  Rect laidOutRect_;
};

}  // namespace bf
