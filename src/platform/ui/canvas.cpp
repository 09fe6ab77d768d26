#include "platform/ui/canvas.h"

#include <cmath>

#include "platform/scene/enabled_list.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "platform/ui/rect.h"

BF_ENUM_NAMES(bf::RenderMode, {{"ScreenSpaceOverlay", 0}, {"WorldSpace", 1}});

namespace bf {

namespace {

EnabledList<Canvas>& Canvases() {
  static EnabledList<Canvas> list;
  return list;
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

// Walks only marked paths and the children of changed rectangles.
void Canvas::LayoutTree(Transform* t, const Rect* parentRect, bool parentChanged) {
  GameObject* go = t->gameObject();
  // Hidden parts (closed popups) are laid out when they show (their rectangles mark themselves
  // then): the level's UI is mostly hidden, and laying it all out every frame cost more than the rest.
  if (!go->activeInHierarchy()) return;
  if (auto* rt = go->GetComponent<RectTransform>()) {
    if (!parentChanged && !rt->marks_.self && !rt->marks_.below && rt->visited_) return;
    bool changed = false;
    Rect own = rt->Visit(parentRect, parentChanged, changed);
    if (!changed && !rt->marks_.below) return;
    rt->marks_.below = false;
    LayoutChildren(t, &own, changed);
  } else if (auto* c = go->GetComponent<Canvas>()) {
    Rect own = c->rect();
    const bool changed = !c->laidOut_ || !SameRect(own, c->laidOutRect_);
    if (!changed && !c->marks_.below) return;
    c->laidOutRect_ = own;
    c->laidOut_ = true;
    c->marks_.below = false;
    LayoutChildren(t, &own, changed);
  } else {
    // A plain object: its children are laid out by no parent, and it keeps no marks of its own.
    LayoutChildren(t, nullptr, false);
  }
}

void Canvas::LayoutChildren(Transform* t, const Rect* parentRect, bool parentChanged) {
  for (Transform* child : t->children()) LayoutTree(child, parentRect, parentChanged);
}

bool Canvas::isRootCanvas() const {
  for (const Transform* t = transform()->parent(); t; t = t->parent())
    if (const auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) return false;
  return true;
}

Canvas* Canvas::rootCanvas() {
  Canvas* root = this;
  for (const Transform* t = transform()->parent(); t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) root = c;
  return root;
}

float Canvas::scaleFactor() const {
  const Canvas* root = const_cast<Canvas*>(this)->rootCanvas();
  if (root->renderMode == RenderMode::WorldSpace) return 1;
  Vector2 ref = root->referenceResolution;
  if (ref.x <= 0 || ref.y <= 0) return 1;
  float byWidth = std::log2(static_cast<float>(Screen::width()) / ref.x);
  float byHeight = std::log2(static_cast<float>(Screen::height()) / ref.y);
  return std::exp2(Mathf::Lerp(byWidth, byHeight, root->matchWidthOrHeight));
}

Rect Canvas::rect() const {
  if (renderMode == RenderMode::ScreenSpaceOverlay && isRootCanvas()) {
    float s = scaleFactor();
    float w = static_cast<float>(Screen::width()) / s;
    float h = static_cast<float>(Screen::height()) / s;
    return {-w * 0.5f, -h * 0.5f, w, h};
  }
  if (const auto* rt = GetComponent<RectTransform>()) return rt->rect();
  return {};
}

void Canvas::Layout() {
  Transform* t = transform();
  const bool screen = renderMode == RenderMode::ScreenSpaceOverlay && isRootCanvas();
  Rect r;
  bool changed = false;
  if (screen) {
    // A screen-space canvas is the screen: centred on it, scaled to pixels. Left alone while it
    // already is, so the HUD's transforms read as unmoved.
    float s = scaleFactor();
    float w = static_cast<float>(Screen::width());
    float h = static_cast<float>(Screen::height());
    const Vector3 centre{w * 0.5f, h * 0.5f, 0};
    if (t->parent() || t->localPosition() != centre) t->SetPosition(centre);
    if (t->parent() || t->localRotation() != Quaternion::identity()) t->SetRotation(Quaternion::identity());
    if (t->localScale() != Vector3(s, s, s)) t->SetLocalScale({s, s, s});
    const float cw = w / s, ch = h / s;
    r = {-cw * 0.5f, -ch * 0.5f, cw, ch};
    if (auto* rt = GetComponent<RectTransform>()) {
      rt->anchorMin_ = rt->anchorMax_ = {0, 0};
      rt->pivot_ = {0.5f, 0.5f};
      rt->sizeDelta_ = {cw, ch};
      rt->anchoredPosition_ = {t->localPosition().x, t->localPosition().y};
      rt->MarkApplied({0, 0});
      rt->NoteTransform();  // placed again each frame under a parent: the same place is no change
      rt->marks_.self = false;
      if (rt->marks_.below) marks_.below = true;
      rt->marks_.below = false;
    }
    changed = !laidOut_ || !laidOutOnScreen_ || !SameRect(r, laidOutRect_);
  } else if (auto* rt = GetComponent<RectTransform>()) {
    // A world-space canvas on a soldier or a building: placed by its transform alone, unless a
    // rectangle above lays it out. Nothing to do while nothing in it changed.
    if (Settled()) return;
    Rect parent;
    const bool byParent = rt->ParentRect(parent);
    // A rectangle above that is on no canvas is not laid out, so its rectangle is compared here.
    const bool parentChanged = byParent && (!byParent_ || !SameRect(parent, parentRect_));
    byParent_ = byParent;
    parentRect_ = parent;
    r = rt->Visit(byParent ? &parent : nullptr, !laidOut_ || laidOutOnScreen_ || parentChanged, changed);
    if (rt->marks_.below) marks_.below = true;
    rt->marks_.below = false;
    changed = changed || !laidOut_ || laidOutOnScreen_;
  } else {
    changed = !laidOut_ || laidOutOnScreen_ || !SameRect(r, laidOutRect_);
  }
  laidOutRect_ = r;
  laidOut_ = true;
  laidOutOnScreen_ = screen;
  if (!changed && !marks_.below) return;
  marks_.below = false;
  LayoutChildren(t, &r, changed);
}

void Canvas::MarkChildren() {
  for (Transform* child : transform()->children())
    if (auto* rt = child->gameObject()->GetComponent<RectTransform>()) rt->MarkForLayout();
  marks_.below = true;
}

void Canvas::Collect(const World& world, std::vector<Canvas*>& out) {
  out.clear();
  Canvases().ForEach(&world, [&out](Canvas* c) {
    if (c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
    return true;
  });
  // Insertion sort: stable, allocation-free, and there are only a handful of canvases.
  for (size_t i = 1; i < out.size(); ++i) {
    Canvas* c = out[i];
    size_t j = i;
    for (; j > 0 && out[j - 1]->sortingOrder > c->sortingOrder; --j) out[j] = out[j - 1];
    out[j] = c;
  }
}

void Canvas::Awake() {
  MarkChildren();
  Layout();
}

void Canvas::OnEnable() {
  Canvases().Add(this);
  MarkChildren();
  Layout();
}

void Canvas::OnDisable() {
  Canvases().Remove(this);
  // The canvas above, if any, lays these out from now on.
  MarkChildren();
}

bool Canvas::Settled() const {
  if (renderMode != RenderMode::WorldSpace || !laidOut_ || laidOutOnScreen_ || byParent_ || marks_.below) return false;
  const auto* rt = GetComponent<RectTransform>();
  return rt && !rt->marks_.self && !rt->marks_.below;
}

void Canvas::LateUpdate() {
  // A world-space canvas with nothing marked has nothing to lay out, root or not (one that is no
  // longer under another canvas is marked when that one goes).
  if (Settled()) return;
  if (isRootCanvas()) Layout();
}

BF_REGISTER_COMPONENT(Canvas) {
  r.Field("renderMode", &Canvas::renderMode);
  r.Field("sortingOrder", &Canvas::sortingOrder);
  r.Field("referenceResolution", &Canvas::referenceResolution);
  r.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
}

}  // namespace bf
