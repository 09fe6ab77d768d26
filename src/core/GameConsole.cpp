/*
 * Hands the same console and world to each subsystem so it can add its own commands, then adds one
 * command here that prints a number through Helper::FormatNumber.
 */
#include "core/GameConsole.h"

#include "battle/BattleConsole.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "platform/console/console.h"
#include "tutorial/TutorialConsole.h"

#include <cerrno>
#include <cstdlib>

namespace bf {

void RegisterGameCommands(Console& console, World& world) {
  EventsController::RegisterCommands(console, world);
  RegisterBattleCommands(console, world);
  RegisterTutorialCommands(console, world);
  console.Register("helper format-number", "helper format-number N", [](const ConsoleArgs& a) {
    long long n = 0;
    if (a.count() != 1) return ConsoleResult::Error("expected a whole number");
    const std::string& s = a[0];
    char* end = nullptr;
    errno = 0;
    n = std::strtoll(s.c_str(), &end, 10);
    // strtoll stops quietly at the first character it can't read, so "12abc" would pass as 12; the
    // end pointer must reach the end of the word. errno catches values beyond long long.
    if (s.empty() || errno != 0 || end != s.c_str() + s.size())
      return ConsoleResult::Error("'" + s + "' is not a whole number");
    return ConsoleResult::Ok(Helper::FormatNumber(n));
  });
}

}  // namespace bf
