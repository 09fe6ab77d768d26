#pragma once

#include "core/PlayerLife.h"

namespace bf {

// A soldier's health.
class NPCLife : public PlayerLife {};

}  // namespace bf
