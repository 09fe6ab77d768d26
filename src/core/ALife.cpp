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
  r.Callable("TakeDamage", [](ALife& l, const ConsoleArgs& a) {
    float d = 0;
    if (a.count() != 1 || !ParseConsoleFloat(a[0], d)) return ConsoleResult::Error("expected the damage");
    l.TakeDamage(d);
    return ConsoleResult::Ok(FormatConsoleFloat(l.health));
  });
  r.Callable("Heal", [](ALife& l, const ConsoleArgs& a) {
    int n = 0;
    if (a.count() != 1 || !ParseConsoleInt(a[0], n)) return ConsoleResult::Error("expected a whole amount");
    l.Heal(n);
    return ConsoleResult::Ok(FormatConsoleFloat(l.health));
  });
  r.Callable("SetHealth", [](ALife& l, const ConsoleArgs& a) {
    int n = 0;
    if (a.count() != 1 || !ParseConsoleInt(a[0], n)) return ConsoleResult::Error("expected a whole amount");
    l.SetHealth(n);
    return ConsoleResult::Ok(FormatConsoleFloat(l.health));
  });
}

void ALife::Awake() { maxHealth = static_cast<int>(health); }

void ALife::TakeDamage(float damage) {
  if (!isActive) return;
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
