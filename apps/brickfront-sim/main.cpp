// brickfront-sim: the game without a window. Runs console scripts against the live game so that
// designers and tests can drive it repeatably (fixed 1/60 s frames, fixed seed).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/log.h"
#include "platform/native/sqlite_store.h"
#include "platform/random.h"
#include "platform/world.h"

using namespace bf;

namespace {

struct Options {
  std::string saveDir;
  std::string script;
  int seed = 0;
  int scene = 0;
  bool fresh = false;
};

void PrintUsage() {
  std::printf(
      "usage: brickfront-sim [--save DIR] [--fresh] [--seed N] [--scene N] [--script FILE|-]\n"
      "  --save DIR     save folder (default: the player's save folder)\n"
      "  --fresh        start from an empty save in that folder\n"
      "  --seed N       seed of the random generator (default 0)\n"
      "  --scene N      scene to start in (default 0, the start-up scene)\n"
      "  --script FILE  console commands, one a line ('-' reads standard input)\n");
}

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "brickfront-sim: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      PrintUsage();
      std::exit(0);
    } else if (a == "--save") {
      const char* v = value("--save");
      if (!v) return false;
      o.saveDir = v;
    } else if (a == "--script") {
      const char* v = value("--script");
      if (!v) return false;
      o.script = v;
    } else if (a == "--seed" || a == "--scene") {
      const char* v = value(a.c_str());
      if (!v) return false;
      int n = 0;
      if (!ParseConsoleInt(v, n)) {
        std::fprintf(stderr, "brickfront-sim: %s wants an integer, got '%s'\n", a.c_str(), v);
        return false;
      }
      (a == "--seed" ? o.seed : o.scene) = n;
    } else if (a == "--fresh") {
      o.fresh = true;
    } else {
      std::fprintf(stderr, "brickfront-sim: unknown option '%s'\n", a.c_str());
      PrintUsage();
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!ParseArgs(argc, argv, opt)) return 2;

  std::string saveDir = ResolveSaveDir(opt.saveDir);
  SqliteKeyValueStore store(saveDir);
  if (opt.fresh) store.DeleteAll();
  SetStore(&store);
  GlobalRandom().InitState(opt.seed);

  World world;
  World::SetCurrent(&world);
  world.SetSceneBuilder([](World&, int) { return true; });
  world.LoadSceneNow(opt.scene);

  Console console;
  RegisterCoreCommands(console, world);

  int failures = 0;
  if (opt.script.empty()) {
    world.Step(1.0f / 60.0f);
    std::printf("brickfront-sim: started scene %d, ran 1 frame; save folder %s%s\n", opt.scene, saveDir.c_str(),
                store.IsPersistent() ? "" : " (not writable: nothing is saved)");
    std::printf("brickfront-sim: no script given; pass --script FILE (or - for standard input) to drive the game\n");
  } else if (opt.script == "-") {
    failures = console.RunScript(std::cin, std::cout);
  } else {
    std::ifstream in(opt.script);
    if (!in) {
      std::fprintf(stderr, "brickfront-sim: cannot read script '%s'\n", opt.script.c_str());
      SetStore(nullptr);
      return 2;
    }
    failures = console.RunScript(in, std::cout);
  }
  SetStore(nullptr);
  return failures > 0 ? 2 : 0;
}
