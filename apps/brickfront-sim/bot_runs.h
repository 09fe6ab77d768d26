// The headless runner's bot modes: --autoplay plays a save level after level, --balance plays a
// range of levels from prepared saves and writes what each took as a CSV and an SVG plot.
#pragma once

#include <string>

#include "common/game_session.h"

namespace bf {

struct BotRunOptions {
  bool autoplay = false;
  bool balance = false;
  bool takeRewards = false;
  bool reportMemory = false;           // --report-memory: the process's RSS now and at its peak, a level
  int levelsPlayed = 0;                // --play N: N levels played, won or lost, instead of --levels
  int firstLevel = 1, lastLevel = 10;  // --levels N is 1-N
  std::string out = "balance";         // --out PREFIX: PREFIX.csv and PREFIX.svg
};

// Takes --autoplay, --balance, --levels N|A-B, --play N, --out PREFIX, --take-rewards or
// --report-memory at argv[i].
OptionParse ParseBotOption(const char* program, int argc, char** argv, int& i, BotRunOptions& o);

// Exit status, autoplay: 0 when the bot won its levels, 3 when it got stuck, 2 when the scene does
// not load. Balance: 0 once the CSV and the SVG are written (lost levels are results), 3 when a
// level's run ended without a result, 2 when the scene does not load.
int RunAutoplay(const SessionOptions& session, const BotRunOptions& bot, const char* argv0);
int RunBalance(const SessionOptions& session, const BotRunOptions& bot, const char* argv0);

}  // namespace bf
