// UI groups: one opacity and one interactable switch over every control below an object.
// Opacities multiply down the tree; a group that ignores its parents starts afresh.
#pragma once

#include "platform/scene/object.h"

namespace bf {

class UIGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;  // false lets touches pass through everything below
  bool ignoreParentGroups = false;

  // The product of the enabled groups' opacities from go up to the first group that ignores its
  // parents.
  static float EffectiveAlpha(const GameObject* go);
  // False when an enabled group on go or above it is not interactable.
  static bool AllowsInteraction(const GameObject* go);
  // False when an enabled group on go or above it lets touches through.
  static bool BlocksRaycasts(const GameObject* go);
};

}  // namespace bf
