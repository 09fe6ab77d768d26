/*
 * Builds a fade that reads and writes a group's alpha through weak references; the group must be
 * non-null and in a world when the fade is made.
 */
#include "platform/ui/group_tweens.h"

#include "platform/scene/world.h"
#include "platform/ui/group.h"

namespace bf {

Tween DOFade(UIGroup* group, float alpha, float duration) {
  // With the group gone, the getter returns the goal value, so there is no distance left to fade.
  return group->world()
      ->tweens()
      .To([g = Ref<UIGroup>(group), alpha] { return g ? g->alpha : alpha; },
          [g = Ref<UIGroup>(group)](float a) {
            if (UIGroup* live = g.get()) live->alpha = a;
          },
          alpha, duration)
      .SetTarget(group->gameObject());
}

}  // namespace bf
