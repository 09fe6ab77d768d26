/*
 * Answers three questions about an object by walking from it up to the root through the enabled
 * groups: opacity, interaction and touch blocking. A disabled group is passed over entirely, its
 * ignoreParentGroups included. A null object meets no groups and gets 1 or true.
 */
#include "platform/ui/group.h"

#include "platform/scene/registry.h"

namespace bf {

float UIGroup::EffectiveAlpha(const GameObject* go) {
  float a = 1;
  for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    const auto* g = t->gameObject()->GetComponent<UIGroup>();
    if (!g || !g->enabled()) continue;
    a *= g->alpha;
    // Leaves only after this group's own alpha is counted: 0.5 under a parent of 0.4 gives 0.2, or
    // 0.5 when the lower group ignores its parents.
    if (g->ignoreParentGroups) break;
  }
  return a;
}

bool UIGroup::AllowsInteraction(const GameObject* go) {
  for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    const auto* g = t->gameObject()->GetComponent<UIGroup>();
    if (!g || !g->enabled()) continue;
    if (!g->interactable) return false;
    if (g->ignoreParentGroups) break;
  }
  return true;
}

bool UIGroup::BlocksRaycasts(const GameObject* go) {
  for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    const auto* g = t->gameObject()->GetComponent<UIGroup>();
    if (!g || !g->enabled()) continue;
    if (!g->blocksRaycasts) return false;
    if (g->ignoreParentGroups) break;
  }
  return true;
}

BF_REGISTER_COMPONENT(UIGroup) {
  r.Field("alpha", &UIGroup::alpha);
  r.Field("interactable", &UIGroup::interactable);
  r.Field("blocksRaycasts", &UIGroup::blocksRaycasts);
  r.Field("ignoreParentGroups", &UIGroup::ignoreParentGroups);
}

}  // namespace bf
