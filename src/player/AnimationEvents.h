#pragma once

#include "platform/scene/object.h"

namespace bf {

// Sits on an animated model and turns clip events named after its operations into the callbacks
// the model's owners answer, sent upward through the model and its ancestors. A clip event may
// also name the callback itself; the animator sends that upward without this relay.
class AnimationEvents : public Component {
 public:
  void AxeAttackEvent();         // "AxeAttackCallback"
  void SwordAttackEvent();       // "SwordAttackCallback"
  void SwordAttackStartEvent();  // "SwordAttackStartCallback"
  void BowAttackEvent();         // "BowAttackCallback"
  void ChestOpenEvent();         // "ChestOpenCallback"
  void FireBulletEvent();        // "FireBulletCallback"
};

}  // namespace bf
