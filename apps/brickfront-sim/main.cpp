// brickfront-sim: the game without a window. Runs console scripts against the live game so that
// designers and tests can drive it repeatably (fixed 1/60 s frames, fixed seed).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "core/GameConsole.h"
#include "platform/audio_source.h"
#include "platform/console.h"
#include "platform/input.h"
#include "platform/render_material.h"
#include "platform/log.h"
#include "platform/native/sqlite_store.h"
#include "platform/random.h"
#include "platform/scene_console.h"
#include "platform/scene_loader.h"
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
      "  --script FILE  console commands, one a line ('-' reads standard input)\n"
      "Scenes come from the assets folder: BRICKFRONT_ASSETS, else the assets/ found from the program.\n"
      "Exit status: 0 when everything worked, 2 for a bad option, a failed command or a scene that\n"
      "does not load (its problems are listed on standard error).\n");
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

std::string ProgramPath(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(argv0 ? argv0 : "") : self.string();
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
  const std::string assetRoot = FindAssetRoot(ProgramPath(argc > 0 ? argv[0] : nullptr));
  // An asset folder without materials or clip lengths (a test fixture) just uses the defaults; an
  // unknown material name still says so when it is first drawn.
  std::error_code ec;
  if (std::filesystem::is_directory(assetRoot + "/materials", ec))
    MaterialLibrary::Instance().LoadDirectory(assetRoot + "/materials");
  if (std::filesystem::exists(assetRoot + "/sounds/clips.json", ec))
    AudioClips::Instance().Load(assetRoot + "/sounds/clips.json");
  SceneLoader loader(world, assetRoot);
  int brokenScenes = 0;
  world.SetSceneBuilder([&](World&, int buildIndex) {
    SceneLoadResult r = loader.LoadBuildIndex(buildIndex);
    if (r.ok()) return true;
    ++brokenScenes;
    std::fprintf(stderr, "brickfront-sim: scene %d did not load (%zu problem%s):\n", buildIndex, r.errors.size(),
                 r.errors.size() == 1 ? "" : "s");
    for (const std::string& e : r.errors) std::fprintf(stderr, "%s\n", e.c_str());
    return false;
  });
  world.LoadSceneNow(opt.scene);
  if (brokenScenes > 0) {
    SetStore(nullptr);
    return 2;
  }

  Console console;
  RegisterCoreCommands(console, world);
  RegisterSceneCommands(console, world, &loader);
  RegisterInputCommands(console, world);
  RegisterGameCommands(console, world);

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
  // A scene that fails to load during the script leaves an empty world: that run is not a pass.
  return failures > 0 || brokenScenes > 0 ? 2 : 0;
}
