/*
 * Turns a trigger contact into damage, events and a return to the pool. The collider's enabled
 * flag doubles as the mark of a live shot: OnEnable sets it and the first matching hit clears it.
 */
#include "player/Projectile.h"

#include "battle/NPCController.h"
#include "core/ALife.h"
#include "core/EventsController.h"
#include "core/Layer.h"
#include "platform/scene/physics_components.h"
#include "platform/scene/registry.h"
#include "platform/scene/world.h"
#include "player/PlayerController.h"

namespace bf {

BF_REGISTER_COMPONENT(Projectile) {
  r.Field("attackLayer", &Projectile::attackLayer);
  r.Field("attackTag", &Projectile::attackTag);
  r.Field("baseDamage", &Projectile::baseDamage);
  r.Field("source", &Projectile::source);
}

void Projectile::Awake() {
  box = GetComponent<Collider>();
  body = GetComponent<Rigidbody>();
}

// Each flight out of the pool starts with the trigger on again.
void Projectile::OnEnable() {
  if (Collider* c = box.get()) c->SetEnabled(true);
}

void Projectile::OnTriggerEnter(Collider* other) {
  Collider* trigger = box.get();
  // Already spent: a second contact of the same step, or one delivered after the return.
  if (!trigger || !trigger->enabled()) return;
  GameObject* target = other->gameObject();
  // Contacts with another tag leave the trigger on, so the shot flies on and can still hit later.
  if (!target->CompareTag(attackTag)) return;
  // Marked as spent before damage and events go out, so a contact arriving meanwhile is turned
  // away above.
  trigger->SetEnabled(false);

  if (ALife* life = target->GetComponent<ALife>()) life->TakeDamage(baseDamage);
  if (attackLayer == Layer::Enemy) {
    // The reported number drops the fraction: 5.9 damage is shown as 5, while TakeDamage receives
    // the full value.
    EventsController::RaisePlayerDamageDealEvent(static_cast<int>(baseDamage), target->transform()->position());
    if (GameObject* shooter = source.get()) {
      // A town hall hit is reported only when the shooter is the player character itself.
      if (NPCController* soldier = target->GetComponent<NPCController>())
        soldier->AttackedByPlayer(shooter->transform());
      else if (shooter->GetComponent<PlayerController>())
        EventsController::RaisePlayerAttackTownhallEvent(shooter->transform());
    }
  }
  World::Current().pool().Return(gameObject());
}

}  // namespace bf
