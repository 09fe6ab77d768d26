// Tweens on UI groups. Like the transform tweens, a fade's target is the group's GameObject, so it
// dies with the object and KillTweens(object) stops it; SetTarget on the result picks another.
#pragma once

#include "platform/animation/tween.h"

namespace bf {

class UIGroup;

// The group's opacity to alpha, on the group's own world. It holds the group weakly: a group
// destroyed on its own, its object living on, leaves the fade moving nothing.
Tween DOFade(UIGroup* group, float alpha, float duration);

}  // namespace bf
