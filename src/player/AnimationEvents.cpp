/*
 * Relays animation clip events to callbacks on the model and its ancestors. Registration binds
 * each operation's name both as a message and as a console command; either route runs the same
 * method, which sends its fixed callback name upward. The links are plain strings, so a renamed
 * event or callback must be changed at both ends.
 */
#include "player/AnimationEvents.h"

#include "platform/scene/registry.h"

namespace bf {

namespace {

// Each operation answers a clip event of its own name and may be called from the console.
template <void (AnimationEvents::*Op)()>
void Operation(ComponentRegistrar<AnimationEvents>& r, const char* name) {
  r.Message(name, Op);
  // Op is a template argument, so the lambda captures nothing. The reply "sent" does not tell
  // whether any component answered the callback.
  r.Callable(name, [](AnimationEvents& e) {
    (e.*Op)();
    return "sent";
  });
}

}  // namespace

BF_REGISTER_COMPONENT(AnimationEvents) {
  Operation<&AnimationEvents::AxeAttackEvent>(r, "AxeAttackEvent");
  Operation<&AnimationEvents::SwordAttackEvent>(r, "SwordAttackEvent");
  Operation<&AnimationEvents::SwordAttackStartEvent>(r, "SwordAttackStartEvent");
  Operation<&AnimationEvents::BowAttackEvent>(r, "BowAttackEvent");
  Operation<&AnimationEvents::ChestOpenEvent>(r, "ChestOpenEvent");
  Operation<&AnimationEvents::FireBulletEvent>(r, "FireBulletEvent");
}

void AnimationEvents::AxeAttackEvent() { gameObject()->SendMessageUpwards("AxeAttackCallback"); }
void AnimationEvents::SwordAttackEvent() { gameObject()->SendMessageUpwards("SwordAttackCallback"); }
void AnimationEvents::SwordAttackStartEvent() { gameObject()->SendMessageUpwards("SwordAttackStartCallback"); }
void AnimationEvents::BowAttackEvent() { gameObject()->SendMessageUpwards("BowAttackCallback"); }
void AnimationEvents::ChestOpenEvent() { gameObject()->SendMessageUpwards("ChestOpenCallback"); }
void AnimationEvents::FireBulletEvent() { gameObject()->SendMessageUpwards("FireBulletCallback"); }

}  // namespace bf
