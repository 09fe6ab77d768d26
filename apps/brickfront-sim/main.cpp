// brickfront-sim: the game without a window. Runs console scripts against the live game so that
// designers and tests can drive it repeatably (fixed 1/60 s frames, fixed seed).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "bot_runs.h"
#include "common/game_session.h"
#include "common/terminal_console.h"

using namespace bf;

namespace {

// The whole text is one literal made of adjacent pieces and is itself the printf format, so a
// percent sign added to the help has to be written twice. It goes to standard output, both for
// --help and after the message about an unknown option.
void PrintUsage() {
  std::printf(
      "usage: brickfront-sim [--save DIR] [--fresh] [--seed N] [--scene N] [--script FILE|-] [--record FILE]\n"
      "       brickfront-sim --replay FILE [--save DIR]\n"
      "  --save DIR     save folder (default: the player's save folder)\n"
      "  --fresh        start from an empty save in that folder\n"
      "  --seed N       seed of the random generator (default 0)\n"
      "  --scene N      scene to start in (default 0, the start-up scene)\n"
      "  --script FILE  console commands, one a line ('-' reads standard input; on a terminal, a prompt\n"
      "                 with the game running in real time when asked: type help)\n"
      "  --record FILE  write the run's input (frames, touches, stick, commands) and its start there\n"
      "  --replay FILE  play a recording (of either program) from its start, in DIR emptied or a scratch\n"
      "                 folder; both print the state hash at the end, and a replay exits 1 when it differs\n"
      "  --autoplay     a bot plays with the stick and taps until --levels N levels are won\n"
      "  --balance      the bot plays each level of --levels A-B from a save prepared for it and\n"
      "                 writes --out PREFIX (default balance).csv and .svg\n"
      "  --take-rewards the bot claims the level-end reward instead of declining it\n"
      "  --play N       with --autoplay: play N levels, won or lost (a lost level is played again with\n"
      "                 what was bought), in place of --levels\n"
      "  --report-memory  with --autoplay: each level's line ends with the process's RSS and its peak\n"
      "  --store-journal FILE  append every change handed to the save to FILE (for crash tests)\n"
      "Scenes come from the assets folder: BRICKFRONT_ASSETS, else the assets/ found from the program.\n"
      "Exit status: 0 when everything worked, 2 for a bad option, a failed command or a scene that\n"
      "does not load (its problems are listed on standard error), 3 when the bot got stuck.\n");
}

// Offers each argument to the session's parser first and to the bot's only when the first answers
// NotMine, so a name both knew would go to the session. Both get i by reference. False, after a
// Bad answer from either or an option neither takes, makes main exit with 2.
bool ParseArgs(int argc, char** argv, SessionOptions& o, BotRunOptions& bot) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintUsage();
      // Ends the program before any session exists. Arguments after --help are not looked at, but
      // a bad one before it has already returned false.
      std::exit(0);
    }
    OptionParse r = ParseSessionOption("brickfront-sim", argc, argv, i, o);
    if (r == OptionParse::NotMine) r = ParseBotOption("brickfront-sim", argc, argv, i, bot);
    if (r == OptionParse::Bad) return false;
    if (r == OptionParse::NotMine) {
      std::fprintf(stderr, "brickfront-sim: unknown option '%s'\n", a.c_str());
      PrintUsage();
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  SessionOptions opt;
  BotRunOptions bot;
  if (!ParseArgs(argc, argv, opt, bot)) return 2;
  // The bot modes return before main makes a session, since each builds its own: RunBalance forks
  // and opens one in every child. With both flags given, --balance wins.
  if (bot.balance) return RunBalance(opt, bot, argc > 0 ? argv[0] : nullptr);
  if (bot.autoplay) return RunAutoplay(opt, bot, argc > 0 ? argv[0] : nullptr);

  GameSession session("brickfront-sim", opt, argc > 0 ? argv[0] : nullptr);
  // The same order as in RunAutoplay: the session must be usable before its assets load, the
  // assets come before the first scene, and the commands are registered once there is a scene.
  // Failing the first or third step exits with 2.
  if (!session.ok()) return 2;
  session.LoadAssets();
  if (!session.LoadFirstScene(opt.scene)) return 2;
  session.RegisterCommands();
  // A replay brings its own input, so --script is not looked at and the exit status is what Replay
  // returns.
  if (session.replaying()) return session.Replay();
  Console& console = session.console();

  int failures = 0;
  if (opt.script.empty()) {
    // Without a script a single frame still runs, so a scene that breaks in its first step shows
    // up in brokenScenes below.
    session.world().Step(1.0f / 60.0f);
    std::printf("brickfront-sim: started scene %d, ran 1 frame; save folder %s%s\n", opt.scene,
                session.saveDir().c_str(), session.store().IsPersistent() ? "" : " (not writable: nothing is saved)");
    std::printf("brickfront-sim: no script given; pass --script FILE (or - for standard input) to drive the game\n");
  } else if (opt.script == "-") {
    // A person at a terminal gets a prompt and the game in real time; a pipe is read as a script.
    failures = isatty(0) ? RunTerminalConsole(session, 0, std::cout) : console.RunScript(std::cin, std::cout);
  } else {
    std::ifstream in(opt.script);
    if (!in) {
      std::fprintf(stderr, "brickfront-sim: cannot read script '%s'\n", opt.script.c_str());
      return 2;
    }
    // The count is only compared with zero and not used as the exit status: a status keeps its low
    // eight bits, so 256 failed lines would read as 0.
    failures = console.RunScript(in, std::cout);
  }
  // A scene that fails to load during the script leaves an empty world: that run is not a pass.
  return failures > 0 || session.brokenScenes() > 0 ? 2 : 0;
}
