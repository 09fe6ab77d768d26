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

// Lays out a subtree; parentRect is null where the parent does not lay its children out.
void LayoutTree(Transform* t, const Rect* parentRect) {
  GameObject* go = t->gameObject();
  // Hidden parts (closed popups) are laid out when they show, by the pass of that frame or of the
  // next: the level's UI is mostly hidden, and laying it all out every frame cost more than the rest.
  if (!go->activeInHierarchy()) return;
  Rect own;
  const Rect* childRect = nullptr;
  if (auto* rt = go->GetComponent<RectTransform>()) {
    if (parentRect) {
      own = rt->ApplyLayout(*parentRect);
    } else {
      rt->SyncFromTransform();
      own = rt->rect();
    }
    childRect = &own;
  } else if (auto* c = go->GetComponent<Canvas>()) {
    own = c->rect();
    childRect = &own;
  }
  for (Transform* child : t->children()) LayoutTree(child, childRect);
}

}  // namespace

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
      rt->anchorMin = rt->anchorMax = {0, 0};
      rt->pivot = {0.5f, 0.5f};
      rt->sizeDelta = {cw, ch};
      rt->anchoredPosition = {t->localPosition().x, t->localPosition().y};
      rt->MarkApplied({0, 0});
    }
  } else if (auto* rt = GetComponent<RectTransform>()) {
    Rect parent;
    if (rt->ParentRect(parent))
      r = rt->ApplyLayout(parent);
    else {
      // A world-space canvas on a soldier or a building: placed by its transform alone.
      rt->SyncFromTransform();
      r = rt->RectInParent(nullptr);
    }
  }
  for (Transform* child : t->children()) LayoutTree(child, &r);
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

void Canvas::Awake() { Layout(); }

void Canvas::OnEnable() {
  Canvases().Add(this);
  Layout();
}

void Canvas::OnDisable() { Canvases().Remove(this); }

void Canvas::LateUpdate() {
  if (isRootCanvas()) Layout();
}

BF_REGISTER_COMPONENT(Canvas) {
  r.Field("renderMode", &Canvas::renderMode);
  r.Field("sortingOrder", &Canvas::sortingOrder);
  r.Field("referenceResolution", &Canvas::referenceResolution);
  r.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
}

}  // namespace bf
