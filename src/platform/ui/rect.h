// UI rectangles: a size and place relative to the parent rectangle, by anchors and a pivot.
//
// The anchors are fractions of the parent rectangle (0,0 its bottom-left, 1,1 its top-right).
// With both anchors at one point the rectangle has the size sizeDelta and its pivot sits
// anchoredPosition away from that point; with anchors apart the rectangle stretches with the
// parent and sizeDelta is what it adds to the anchored span. The object's local origin is the
// pivot, so rotations and scales (a popup scaled to zero) turn and shrink the rectangle about it.
//
// The layout writes the transform's local x and y from the anchors, after the updates
// (Canvas::Layout). Moving the transform directly (a tween, or placing a marker at a screen
// point) is kept: the next layout reads the move back into anchoredPosition. Under a canvas,
// place rectangles by anchoredPosition: it wins over the transform at the first layout.
// A rectangle whose parent has no rectangle (the root of a world-space canvas) is placed by its
// transform alone, and its anchoredPosition mirrors the transform.
//
// Most of the UI stands still from frame to frame, so the layout only visits what changed: every
// input of a rectangle comes through this class (its setters, the console's writes through
// OnValidate, its object showing) or through its transform, which tells it of a new place or
// parent. Each such change marks the rectangle, and the rectangles and canvases above it, and
// the layout walks only down marked paths. A marked rectangle still compares what it last
// worked from (the fields, the parent's rectangle and the transform's place) and passes over
// one whose inputs all read the same; a rectangle whose own rectangle changed lays out all its
// children.
#pragma once

#include "platform/base/math.h"
#include "platform/scene/camera.h"
#include "platform/scene/object.h"

namespace bf {

class Canvas;

// Which parts of a UI tree the next layout visits: the node itself (its inputs may have changed)
// and what lies below it. Copies start marked, so a cloned rectangle or canvas is laid out as a
// new one is.
struct LayoutMarks {
  bool self = true;
  bool below = true;
  LayoutMarks() = default;
  LayoutMarks(const LayoutMarks&) {}
  LayoutMarks& operator=(const LayoutMarks&) { return *this; }
};

class RectTransform : public Component {
 public:
  RectTransform() = default;
  RectTransform(const RectTransform&) = default;
  ~RectTransform() override;

  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  Vector2 pivot() const { return pivot_; }
  Vector2 anchoredPosition() const { return anchoredPosition_; }
  Vector2 sizeDelta() const { return sizeDelta_; }
  // These take effect at the next layout (or Canvas::Layout called at once).
  void SetAnchorMin(Vector2 v);
  void SetAnchorMax(Vector2 v);
  void SetPivot(Vector2 v);
  void SetSizeDelta(Vector2 s);
  void SetSize(Vector2 size);  // sizeDelta such that the rectangle has this size
  // Changes the layout and places the transform at once.
  void SetAnchoredPosition(Vector2 p);
  // The same, placed by the next layout as the setters above are: a tween's last step on a
  // rectangle it then hides leaves the transform where it was last shown.
  void SetAnchoredPositionLater(Vector2 p);

  // The rectangle in its own local space (the pivot at the origin).
  Rect rect() const;
  Vector2 size() const { return rect().size(); }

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
  void OnEnable() override;
  void OnDestroy() override;
  void OnValidate() override;

 private:
  friend class Canvas;
  friend struct RectTransformFields;
  // The parent's rectangle, false when the parent does not lay this one out.
  bool ParentRect(Rect& out) const;
  // The rectangle inside a parent's (null: laid out by no parent).
  Rect RectInParent(const Rect* parentRect) const;
  Vector2 AnchorReference(const Rect& parentRect) const;
  void MarkApplied(Vector2 reference);
  // Marks this rectangle for the next layout, and the path above it.
  void MarkForLayout();
  // The transform's hook: a move in x or y, or a new parent, marks the rectangle.
  static void OnTransformChanged(Component* self);
  // The layout's visit: lays this rectangle out if it is marked or its parent's rectangle
  // changed (parentRect null: no parent lays it out) and returns its rectangle; changed tells
  // whether that differs from the last visit's, which lays out all the children.
  Rect Visit(const Rect* parentRect, bool parentChanged, bool& changed);
  // Remembers the transform's parent and place, which the hook compares a change with.
  void NoteTransform();

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 anchoredPosition_;
  Vector2 sizeDelta_{100, 100};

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
  // Where the layout stands with this rectangle; a copy starts unlaid, as a new one does.
  LayoutMarks marks_;
  // The rectangle handed to the children at the last visit, and the parent and place the
  // transform had then (a change to either is a change of layout).
  Rect visitedRect_;
  bool visited_ = false;
  const Transform* parentSeen_ = nullptr;
  uint64_t localSeen_ = 0;
  bool placing_ = false;  // the layout itself is moving the transform
};

}  // namespace bf
