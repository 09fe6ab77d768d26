// Console commands of the battle: `state`, one line on the director and both armies.
#pragma once

#include <string>

namespace bf {

class AIManager;
class Console;
class World;

// "level 2 countdown 42.7 player 5 Swordsman 5 (Ready 3 Attacking 2) enemy 0 fight on": the
// countdown is "-" when none runs and ends in " paused" while frozen; each army is counted from
// its spawners' lists (jets still flying in are not), by kind and then by state, a fallen soldier
// as Dead; kinds and states with none are left out.
std::string BattleStateLine(const AIManager& director);

void RegisterBattleCommands(Console& console, World& world);

}  // namespace bf
