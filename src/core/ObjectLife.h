#pragma once

#include "core/PlayerLife.h"

namespace bf {

// The health of a damageable object that is not a character.
class ObjectLife : public PlayerLife {};

}  // namespace bf
