// The game on a terminal, for a machine without a display: a prompt that takes the console's
// commands, and the game running in real time between them when asked (`run`), so `stick 1 0`
// walks the player while the prompt waits for the next line.
#pragma once

#include <iosfwd>

namespace bf {

class GameSession;

// Reads lines from the file descriptor (a terminal) until quit or end of input; answers on out.
// Returns 0: a command that failed has been told on the spot.
int RunTerminalConsole(GameSession& session, int fd, std::ostream& out);

}  // namespace bf
