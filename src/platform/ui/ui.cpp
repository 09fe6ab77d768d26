/*
 * Finds what a screen point lands on. RaycastUI walks the collected canvases from last to first,
 * lays out each overlay canvas and searches its tree with Visit, which carries the groups' opacity
 * and blocking downward. The first canvas with a hit ends the search, and the hit's ancestors are
 * then searched for an enabled button.
 */
#include "platform/ui/ui.h"

#include <vector>

#include "platform/scene/world.h"

namespace bf {

namespace {

bool CatchesTouches(const GameObject* go) {
  for (const auto& c : go->components()) {
    if (c->destroyRequested() || !c->enabled()) continue;
    if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget) return true;
    if (dynamic_cast<const Button*>(c.get())) return true;
  }
  return false;
}

// Depth first in drawing order, so the last hit is the topmost.
void Visit(const Transform* t, Vector2 p, float alpha, bool blocks, GameObject*& hit) {
  GameObject* go = t->gameObject();
  if (!go->activeInHierarchy()) return;
  if (const auto* c = go->GetComponent<Canvas>(); c && !c->enabled()) return;
  if (const auto* g = go->GetComponent<UIGroup>(); g && g->enabled()) {
    // Nested groups multiply: 0.5 inside 0.5 gives 0.25, while a group that ignores its parents
    // keeps its own 0.5.
    alpha = g->ignoreParentGroups ? g->alpha : alpha * g->alpha;
    blocks = g->ignoreParentGroups ? g->blocksRaycasts : blocks && g->blocksRaycasts;
  }
  if (alpha > 0 && blocks) {
    if (const auto* rt = go->GetComponent<RectTransform>(); rt && CatchesTouches(go) && rt->ContainsScreenPoint(p))
      hit = go;
  }
  // Children are visited even when alpha is 0 or blocks is false, because a group below that
  // ignores its parents starts afresh.
  for (const Transform* child : t->children()) Visit(child, p, alpha, blocks, hit);
}

}  // namespace

bool RaycastUI(World& world, Vector2 screen, UIHit& out) {
  static std::vector<Canvas*> canvases;  // reused: touch tests do not allocate
  Canvas::Collect(world, canvases);
  out = UIHit{};
  for (size_t i = canvases.size(); i-- > 0;) {
    Canvas* canvas = canvases[i];
    if (canvas->renderMode != RenderMode::ScreenSpaceOverlay) continue;
    canvas->Layout();
    GameObject* hit = nullptr;
    Visit(canvas->transform(), screen, 1, true, hit);
    if (!hit) continue;
    out.object = hit;
    out.canvas = canvas;
    for (const Transform* t = hit->transform(); t; t = t->parent()) {
      auto* b = t->gameObject()->GetComponent<Button>();
      if (b && b->enabled()) {
        out.button = b;
        break;
      }
      // Tested after the button lookup, so a button on the canvas's own object still counts, but
      // none above it.
      if (t == canvas->transform()) break;
    }
    return true;
  }
  return false;
}

}  // namespace bf
