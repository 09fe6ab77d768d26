// brickfront-sim: the game without a window. Runs console scripts against the live game so that
// designers and tests can drive it repeatably (fixed 1/60 s frames, fixed seed).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "bot_runs.h"
#include "common/game_session.h"

using namespace bf;

namespace {

void PrintUsage() {
  std::printf(
      "usage: brickfront-sim [--save DIR] [--fresh] [--seed N] [--scene N] [--script FILE|-]\n"
      "  --save DIR     save folder (default: the player's save folder)\n"
      "  --fresh        start from an empty save in that folder\n"
      "  --seed N       seed of the random generator (default 0)\n"
      "  --scene N      scene to start in (default 0, the start-up scene)\n"
      "  --script FILE  console commands, one a line ('-' reads standard input)\n"
      "  --autoplay     a bot plays with the stick and taps until --levels N levels are won\n"
      "  --balance      the bot plays each level of --levels A-B from a save prepared for it and\n"
      "                 writes --out PREFIX (default balance).csv and .svg\n"
      "  --take-rewards the bot claims the level-end reward instead of declining it\n"
      "Scenes come from the assets folder: BRICKFRONT_ASSETS, else the assets/ found from the program.\n"
      "Exit status: 0 when everything worked, 2 for a bad option, a failed command or a scene that\n"
      "does not load (its problems are listed on standard error), 3 when the bot got stuck.\n");
}

bool ParseArgs(int argc, char** argv, SessionOptions& o, BotRunOptions& bot) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintUsage();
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
  if (bot.balance) return RunBalance(opt, bot, argc > 0 ? argv[0] : nullptr);
  if (bot.autoplay) return RunAutoplay(opt, bot, argc > 0 ? argv[0] : nullptr);

  GameSession session("brickfront-sim", opt, argc > 0 ? argv[0] : nullptr);
  session.LoadAssets();
  if (!session.LoadFirstScene(opt.scene)) return 2;
  session.RegisterCommands();
  Console& console = session.console();

  int failures = 0;
  if (opt.script.empty()) {
    session.world().Step(1.0f / 60.0f);
    std::printf("brickfront-sim: started scene %d, ran 1 frame; save folder %s%s\n", opt.scene,
                session.saveDir().c_str(), session.store().IsPersistent() ? "" : " (not writable: nothing is saved)");
    std::printf("brickfront-sim: no script given; pass --script FILE (or - for standard input) to drive the game\n");
  } else if (opt.script == "-") {
    failures = console.RunScript(std::cin, std::cout);
  } else {
    std::ifstream in(opt.script);
    if (!in) {
      std::fprintf(stderr, "brickfront-sim: cannot read script '%s'\n", opt.script.c_str());
      return 2;
    }
    failures = console.RunScript(in, std::cout);
  }
  // A scene that fails to load during the script leaves an empty world: that run is not a pass.
  return failures > 0 || session.brokenScenes() > 0 ? 2 : 0;
}
