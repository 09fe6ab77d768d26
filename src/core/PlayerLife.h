#pragma once

#include "core/ALife.h"

namespace bf {

// The player character's health; soldiers and other damageable objects use its subclasses.
class PlayerLife : public ALife {
 protected:
  void OnHealthChange() override {}
};

}  // namespace bf
