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
  Vector2 span = parent ? Mul(parent->size(), rt.anchorMax - rt.anchorMin) : Vector2();
  Vector2 size = span + rt.sizeDelta;
  return {-rt.pivot.x * size.x, -rt.pivot.y * size.y, size.x, size.y};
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
  Vector2 lo = parentRect.min() + Mul(parentRect.size(), anchorMin);
  Vector2 hi = parentRect.min() + Mul(parentRect.size(), anchorMax);
  return lo + Mul(hi - lo, pivot);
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
  out[0] = Bits(anchorMin);
  out[1] = Bits(anchorMax);
  out[2] = Bits(pivot);
  out[3] = Bits(anchoredPosition);
  out[4] = Bits(sizeDelta);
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
  Vector2 p = reference + anchoredPosition;
  Transform* t = transform();
  // Most of a HUD stays put: leaving an unmoved transform untouched spares what watches for moves.
  const Vector3& lp = t->localPosition();
  if (lp.x != p.x || lp.y != p.y) t->SetLocalPosition({p.x, p.y, lp.z});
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
      anchoredPosition = local - appliedReference_;
      appliedLocal_ = local;
    }
    return;
  }
  // Never placed yet: a rectangle that is not laid out by a parent is where its transform is.
  Rect parent;
  if (!ParentRect(parent)) anchoredPosition = local;
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
  anchoredPosition = p;
  Transform* t = transform();
  Rect parent;
  Vector2 reference = ParentRect(parent) ? AnchorReference(parent) : Vector2();
  Vector2 local = reference + p;
  t->SetLocalPosition({local.x, local.y, t->localPosition().z});
  MarkApplied(reference);
}

void RectTransform::SetSizeDelta(Vector2 s) { sizeDelta = s; }

void RectTransform::SetSize(Vector2 size) {
  Rect parent;
  Vector2 span = ParentRect(parent) ? Mul(parent.size(), anchorMax - anchorMin) : Vector2();
  sizeDelta = size - span;
}

void RectTransform::SetPosition(const Vector3& world) {
  transform()->SetPosition(world);
  if (!applied_) {
    Rect parent;
    MarkApplied(ParentRect(parent) ? AnchorReference(parent) : Vector2());
    const Vector3& lp = transform()->localPosition();
    anchoredPosition = Vector2(lp.x, lp.y) - appliedReference_;
    return;
  }
  SyncFromTransform();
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
  Rect parent;
  if (ParentRect(parent))
    ApplyLayout(parent);
  else
    SyncFromTransform();
}

BF_REGISTER_COMPONENT(RectTransform) {
  r.Field("anchorMin", &RectTransform::anchorMin);
  r.Field("anchorMax", &RectTransform::anchorMax);
  r.Field("pivot", &RectTransform::pivot);
  r.Field("anchoredPosition", &RectTransform::anchoredPosition);
  r.Field("sizeDelta", &RectTransform::sizeDelta);
}

}  // namespace bf
