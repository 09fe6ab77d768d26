// The health of everything that can be hurt: damage with an ignore chance and a multiplier, heals
// up to a maximum, and a per-instance notification after every change. What a death means is up
// to the owner, which listens and reads Health().
#pragma once

#include <cmath>

#include "core/IDoHeal.h"
#include "core/ITakeDamage.h"
#include "platform/base/event.h"
#include "platform/scene/object.h"

namespace bf {

class ALife : public Component, public ITakeDamage, public IDoHeal {
 public:
  float health = 0;
  Event<> OnHealthChangeEvent;
  int maxHealth = 0;
  bool isActive = true;
  int damageIgnoreChance = -1;  // percent; -1 or 0 never ignores
  float damageMultiplier = 1.0f;

  ALife() = default;
  // Copies keep the designer's values; listeners belong to the original.
  ALife(const ALife& o)
      : Component(o),
        ITakeDamage(o),
        IDoHeal(o),
        health(o.health),
        maxHealth(o.maxHealth),
        isActive(o.isActive),
        damageIgnoreChance(o.damageIgnoreChance),
        damageMultiplier(o.damageMultiplier) {}

  // Current health rounded up: only exactly 0 reads as 0.
  int Health() const { return static_cast<int>(std::ceil(health)); }
  int MaxHealth() const { return maxHealth; }

  void TakeDamage(float damage) override;
  void Heal(int amount) override;
  void SetHealth(int amount);

  void Awake() override;

 protected:
  virtual void OnHealthChange() = 0;
  void Notify() { OnHealthChangeEvent.Raise(); }
};

}  // namespace bf
