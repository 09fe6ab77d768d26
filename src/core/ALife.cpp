/*
 * Applies damage, heals and direct sets to one health value, and exposes its fields and these
 * three operations to scenes and callers by name. Damage and heals run the subclass hook
 * OnHealthChange before listeners are notified; SetHealth notifies only.
 */
#include "core/ALife.h"

#include "platform/base/random.h"
#include "platform/scene/registry.h"

namespace bf {

BF_REGISTER_COMPONENT(ALife) {
  r.Field("health", &ALife::health);
  r.Field("isActive", &ALife::isActive);
  r.Field("damageIgnoreChance", &ALife::damageIgnoreChance);
  r.Field("damageMultiplier", &ALife::damageMultiplier);
  r.Field("maxHealth", &ALife::maxHealth);
  // Each answers with the health left.
  r.Callable("TakeDamage", [](ALife& l, float damage) {
    l.TakeDamage(damage);
    return l.health;
  });
  r.Callable("Heal", [](ALife& l, int amount) {
    l.Heal(amount);
    return l.health;
  });
  r.Callable("SetHealth", [](ALife& l, int amount) {
    l.SetHealth(amount);
    return l.health;
  });
}

// The starting health becomes the heal cap, replacing a maxHealth set in the scene; 99.5 gives 99.
void ALife::Awake() { maxHealth = static_cast<int>(health); }

void ALife::TakeDamage(float damage) {
  if (!isActive) return;
  // With a chance of 30, rolls 0 to 29 ignore the hit; listeners are still notified.
  int r = GlobalRandom().Range(0, 100);
  float hit = r < damageIgnoreChance ? 0.0f : damage;
  health = health - hit * damageMultiplier;
  if (health < 0.0f) health = 0.0f;
  OnHealthChange();
  Notify();
}

void ALife::Heal(int amount) {
  health = health + static_cast<float>(amount);
  if (health < 0.0f) health = 0.0f;
  if (health > static_cast<float>(maxHealth)) health = static_cast<float>(maxHealth);
  OnHealthChange();
  Notify();
}

void ALife::SetHealth(int amount) {
  health = static_cast<float>(amount);
  maxHealth = amount;
  Notify();
}

}  // namespace bf
