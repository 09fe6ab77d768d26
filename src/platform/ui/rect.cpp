#include "platform/ui/rect.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/scene/registry.h"
#include "platform/ui/canvas.h"

namespace bf {

namespace {

Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

// The rectangle of a child with these anchors inside a parent rectangle.
Rect RectIn(const RectTransform& rt, const Rect* parent) {
  Vector2 span = parent ? Mul(parent->size(), rt.anchorMax() - rt.anchorMin()) : Vector2();
  Vector2 size = span + rt.sizeDelta();
  const Vector2 pivot = rt.pivot();
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

}  // namespace

bool RectTransform::ParentRect(Rect& out) const {
  const Transform* parent = transform()->parent();
  if (!parent) return false;
  const GameObject* pg = parent->gameObject();
  if (const auto* prt = pg->GetComponent<RectTransform>()) {
    out = prt->rect();
    return true;
  }
  if (const auto* pc = pg->GetComponent<Canvas>()) {
    out = pc->rect();
    return true;
  }
  return false;
}

Rect RectTransform::RectInParent(const Rect* parentRect) const { return RectIn(*this, parentRect); }

Rect RectTransform::rect() const {
  if (const auto* c = GetComponent<Canvas>(); c && c->renderMode == RenderMode::ScreenSpaceOverlay && c->isRootCanvas())
    return c->rect();
  Rect parent;
  return RectIn(*this, ParentRect(parent) ? &parent : nullptr);
}

Vector2 RectTransform::AnchorReference(const Rect& parentRect) const {
  Vector2 lo = parentRect.min() + Mul(parentRect.size(), anchorMin_);
  Vector2 hi = parentRect.min() + Mul(parentRect.size(), anchorMax_);
  return lo + Mul(hi - lo, pivot_);
}

void RectTransform::MarkApplied(Vector2 reference) {
  const Vector3& lp = transform()->localPosition();
  appliedLocal_ = {lp.x, lp.y};
  appliedReference_ = reference;
  applied_ = true;
}

namespace {

// memcpy, not std::bit_cast: the web build's standard library lacks it.
uint64_t Bits(Vector2 v) {
  static_assert(sizeof(Vector2) == sizeof(uint64_t));
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}
uint64_t Bits(float a, float b) { return Bits(Vector2{a, b}); }

}  // namespace

void RectTransform::ReadInputs(const Rect& parentRect, Vector2 local, Inputs& out) const {
  out[0] = Bits(anchorMin_);
  out[1] = Bits(anchorMax_);
  out[2] = Bits(pivot_);
  out[3] = Bits(anchoredPosition_);
  out[4] = Bits(sizeDelta_);
  out[5] = Bits(parentRect.x, parentRect.y);
  out[6] = Bits(parentRect.width, parentRect.height);
  out[7] = Bits(local);
}

Rect RectTransform::ApplyLayout(const Rect& parentRect) {
  // Most of a HUD stays put from frame to frame: with the same inputs the layout would write what
  // is already there. A transform moved since (a tween) is not the same input.
  const Vector3& was = transform()->localPosition();
  Inputs now;
  ReadInputs(parentRect, {was.x, was.y}, now);
  if (laidOut_) {
    uint64_t diff = 0;
    for (int i = 0; i < kInputWords; ++i) diff |= now[i] ^ inputs_[i];
    if (diff == 0) return laidOutRect_;
  }
  ++layouts_;
  SyncFromTransform();
  Vector2 reference = AnchorReference(parentRect);
  Vector2 p = reference + anchoredPosition_;
  Transform* t = transform();
  // Most of a HUD stays put: leaving an unmoved transform untouched spares what watches for moves.
  const Vector3& lp = t->localPosition();
  if (lp.x != p.x || lp.y != p.y) {
    placing_ = true;
    t->SetLocalPosition({p.x, p.y, lp.z});
    placing_ = false;
  }
  MarkApplied(reference);
  laidOutRect_ = RectIn(*this, &parentRect);
  const Vector3& placed = t->localPosition();
  ReadInputs(parentRect, {placed.x, placed.y}, inputs_);
  laidOut_ = true;
  return laidOutRect_;
}

void RectTransform::SyncFromTransform() {
  const Vector3& lp = transform()->localPosition();
  Vector2 local{lp.x, lp.y};
  if (applied_) {
    if (local != appliedLocal_) {
      anchoredPosition_ = local - appliedReference_;
      appliedLocal_ = local;
    }
    return;
  }
  // Never placed yet: a rectangle that is not laid out by a parent is where its transform is.
  Rect parent;
  if (!ParentRect(parent)) anchoredPosition_ = local;
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
  anchoredPosition_ = p;
  Transform* t = transform();
  Rect parent;
  Vector2 reference = ParentRect(parent) ? AnchorReference(parent) : Vector2();
  Vector2 local = reference + p;
  t->SetLocalPosition({local.x, local.y, t->localPosition().z});
  MarkApplied(reference);
  MarkForLayout();
}

void RectTransform::SetAnchoredPositionLater(Vector2 p) {
  anchoredPosition_ = p;
  MarkForLayout();
}

void RectTransform::SetAnchorMin(Vector2 v) {
  anchorMin_ = v;
  MarkForLayout();
}

void RectTransform::SetAnchorMax(Vector2 v) {
  anchorMax_ = v;
  MarkForLayout();
}

void RectTransform::SetPivot(Vector2 v) {
  pivot_ = v;
  MarkForLayout();
}

void RectTransform::SetSizeDelta(Vector2 s) {
  sizeDelta_ = s;
  MarkForLayout();
}

void RectTransform::SetSize(Vector2 size) {
  Rect parent;
  Vector2 span = ParentRect(parent) ? Mul(parent.size(), anchorMax_ - anchorMin_) : Vector2();
  SetSizeDelta(size - span);
}

void RectTransform::SetPosition(const Vector3& world) {
  transform()->SetPosition(world);
  if (!applied_) {
    Rect parent;
    MarkApplied(ParentRect(parent) ? AnchorReference(parent) : Vector2());
    const Vector3& lp = transform()->localPosition();
    anchoredPosition_ = Vector2(lp.x, lp.y) - appliedReference_;
    return;
  }
  SyncFromTransform();
}

void RectTransform::MarkForLayout() {
  marks_.self = true;
  // Up to the canvas that lays this tree out. An active node already marked below has its whole
  // path marked (a layout clears paths top-down); hidden nodes may keep old marks, so the walk
  // goes on through them.
  for (Transform* t = transform()->parent(); t; t = t->parent()) {
    GameObject* go = t->gameObject();
    LayoutMarks* m = nullptr;
    if (auto* rt = go->GetComponent<RectTransform>())
      m = &rt->marks_;
    else if (auto* c = go->GetComponent<Canvas>())
      m = &c->marks_;
    if (!m) continue;
    if (m->below && go->activeInHierarchy()) return;
    m->below = true;
  }
}

void RectTransform::OnTransformChanged(Component* self) {
  auto* rt = static_cast<RectTransform*>(self);
  if (rt->placing_) return;
  const Transform* t = rt->transform();
  // Turns, scales and depth leave the layout as it is (billboards turn their labels every frame).
  const Vector3& lp = t->localPosition();
  if (t->parent() == rt->parentSeen_ && Bits(lp.x, lp.y) == rt->localSeen_) return;
  rt->MarkForLayout();
}

void RectTransform::NoteTransform() {
  const Transform* t = transform();
  parentSeen_ = t->parent();
  localSeen_ = Bits(t->localPosition().x, t->localPosition().y);
}

Rect RectTransform::Visit(const Rect* parentRect, bool parentChanged, bool& changed) {
  if (marks_.self || parentChanged || !visited_) {
    Rect r;
    if (parentRect) {
      r = ApplyLayout(*parentRect);
    } else {
      SyncFromTransform();
      r = rect();
    }
    changed = !visited_ || r.x != visitedRect_.x || r.y != visitedRect_.y || r.width != visitedRect_.width ||
              r.height != visitedRect_.height;
    visitedRect_ = r;
    visited_ = true;
    marks_.self = false;
    NoteTransform();
  } else {
    changed = false;
  }
  return visitedRect_;
}

void RectTransform::OnEnable() {
  // Shown again: what changed above it while it was hidden was not laid out.
  MarkForLayout();
}

void RectTransform::OnValidate() { MarkForLayout(); }

void RectTransform::OnDestroy() {
  Transform* t = transform();
  if (t->watcherOwner() == this) t->SetWatcher(nullptr, nullptr);
}

RectTransform::~RectTransform() {
  if (GameObject* go = gameObject(); go && go->transform()->watcherOwner() == this)
    go->transform()->SetWatcher(nullptr, nullptr);
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
  Rect r = rect();
  const Transform* t = transform();
  out[0] = t->TransformPoint({r.x, r.y, 0});
  out[1] = t->TransformPoint({r.x, r.y + r.height, 0});
  out[2] = t->TransformPoint({r.x + r.width, r.y + r.height, 0});
  out[3] = t->TransformPoint({r.x + r.width, r.y, 0});
}

bool RectTransform::ContainsScreenPoint(Vector2 screen) const {
  const Transform* t = transform();
  Vector3 s = t->lossyScale();
  if (std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f) return false;
  Vector3 local = t->InverseTransformPoint({screen.x, screen.y, t->position().z});
  return rect().Contains({local.x, local.y});
}

Canvas* RectTransform::canvas() const { return gameObject()->GetComponentInParent<Canvas>(true); }

void RectTransform::Awake() {
  transform()->SetWatcher(this, &RectTransform::OnTransformChanged);
  // A new rectangle's first visit lays out its children too (their parent's rectangle is new).
  MarkForLayout();
  Rect parent;
  if (ParentRect(parent))
    ApplyLayout(parent);
  else
    SyncFromTransform();
}

// The scene's field table reaches the fields themselves; a write from the console is followed by
// OnValidate, which marks the rectangle.
struct RectTransformFields {
  static constexpr auto anchorMin = &RectTransform::anchorMin_;
  static constexpr auto anchorMax = &RectTransform::anchorMax_;
  static constexpr auto pivot = &RectTransform::pivot_;
  static constexpr auto anchoredPosition = &RectTransform::anchoredPosition_;
  static constexpr auto sizeDelta = &RectTransform::sizeDelta_;
};

BF_REGISTER_COMPONENT(RectTransform) {
  r.Field("anchorMin", RectTransformFields::anchorMin);
  r.Field("anchorMax", RectTransformFields::anchorMax);
  r.Field("pivot", RectTransformFields::pivot);
  r.Field("anchoredPosition", RectTransformFields::anchoredPosition);
  r.Field("sizeDelta", RectTransformFields::sizeDelta);
}

}  // namespace bf
