#pragma once

namespace bf {

class Console;
class World;

// The game's own console commands (raise, helper ..., and each subsystem's), on top of the
// platform's.
void RegisterGameCommands(Console& console, World& world);

}  // namespace bf
