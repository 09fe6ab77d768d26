// The soldiers' rifle: it shoots like a pistol.
#pragma once

#include "player/Pistol.h"

namespace bf {

class Rifle : public Pistol {};

}  // namespace bf
