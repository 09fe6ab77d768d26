// Console command of the tutorial: `tutorial`, one line on the step, the slots and the markers.
#pragma once

#include <string>

namespace bf {

class Console;
class TutorialManager;
class World;

// "step 1 unlocked 0 slots PlayerTownHall,AutoMiner arrows 2>AutoMiner:on rock off enemyBase off
// chest off home off fence on": the slots shown, in list order; each live guide arrow by key, with
// the object it points at and whether it shows; each marker "off" or "on>TARGET"; "home" is on
// while the home trigger is open; "-" where there is none.
std::string TutorialStateLine(const TutorialManager& tutorial);

void RegisterTutorialCommands(Console& console, World& world);

}  // namespace bf
