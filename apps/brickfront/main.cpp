// brickfront: the game in a window. SDL2 gives the window, an OpenGL ES 3 context and the touch,
// mouse and keyboard events; src/render draws the world and src/render's OpenAL back end plays
// its sound. With --screenshot it renders a few seconds of fixed frames, writes a PNG and exits,
// which works under xvfb-run on a machine without a display.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "platform/base/log.h"
#include "platform/console/console.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"
#include "platform/services/services.h"
#include "platform/ui/input.h"
#include "render/ad_overlay.h"
#include "render/audio_openal.h"
#include "render/font_atlas.h"
#include "render/glyph_scan.h"
#include "render/renderer.h"
#include "render/scene_collector.h"
#include "render/screenshot.h"

using namespace bf;

namespace {

// Goes to standard output, while the error messages in ParseArgs go to standard error. ParseArgs
// prints it for --help and again after an unknown option.
void PrintUsage() {
  std::printf(
      "usage: brickfront [--save DIR] [--fresh] [--seed N] [--scene N] [--script FILE] [--record FILE]\n"
      "                  [--size WxH] [--frames N] [--screenshot FILE [--after SECONDS] [--probe FILE]]\n"
      "  --save DIR         save folder (default: the player's save folder)\n"
      "  --fresh            start from an empty save in that folder\n"
      "  --seed N           seed of the random generator (default 0)\n"
      "  --scene N          scene to start in (default 0, the start-up scene)\n"
      "  --script FILE      console commands run before the first frame is shown\n"
      "  --record FILE      write the frame times and the touches, mouse and keys as the game took them;\n"
      "                     brickfront-sim --replay FILE plays them again without a window\n"
      "  --size WxH         window size in pixels (default 540x960, a portrait phone)\n"
      "  --frames N         quit after N frames and print how long they took (median, 95th percentile)\n"
      "  --screenshot FILE  render SECONDS of game time in fixed 1/60 s frames, write a PNG and exit\n"
      "  --after SECONDS    how long to play before the screenshot (default 1)\n"
      "  --probe FILE       with --screenshot: also write where the player, rocks and HUD texts are on it (JSON)\n");
}

// Fills o from the command line and returns false once something is wrong, which main turns into
// exit code 2. The checks on combinations of options wait until the loop is over, so the order of
// the options does not matter to them.
bool ParseArgs(int argc, char** argv, AppOptions& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintUsage();
      // Help ends the process here with code 0, before a window or a session exists.
      std::exit(0);
    }
    // The session options get the first look at each argument. Bad ends the parse, Taken goes on
    // to the next argument, and anything else falls through to the window's own options below.
    OptionParse shared = ParseSessionOption("brickfront", argc, argv, i, o);
    if (shared == OptionParse::Bad) return false;
    if (shared == OptionParse::Taken) continue;
    auto value = [&](const char* name) { return OptionValue("brickfront", argc, argv, i, name); };
    if (a == "--screenshot" || a == "--probe") {
      const char* v = value(a.c_str());
      if (!v) return false;
      (a == "--screenshot" ? o.screenshot : o.probe) = v;
    } else if (a == "--after") {
      const char* v = value("--after");
      if (!v) return false;
      // Zero is accepted here, while --frames below needs at least 1.
      if (!ParseConsoleFloat(v, o.after) || o.after < 0) {
        std::fprintf(stderr, "brickfront: --after wants a number of seconds, got '%s'\n", v);
        return false;
      }
    } else if (a == "--frames") {
      const char* v = value("--frames");
      if (!v) return false;
      if (!ParseConsoleInt(v, o.frames) || o.frames < 1) {
        std::fprintf(stderr, "brickfront: --frames wants a positive number of frames, got '%s'\n", v);
        return false;
      }
    } else if (a == "--size") {
      const char* v = value("--size");
      if (!v) return false;
      // Both numbers must be read and each must be at least 64: "540" yields one number and is
      // refused, "63x960" yields two but is too narrow.
      if (std::sscanf(v, "%dx%d", &o.width, &o.height) != 2 || o.width < 64 || o.height < 64) {
        std::fprintf(stderr, "brickfront: --size wants WxH (e.g. 540x960), got '%s'\n", v);
        return false;
      }
    } else {
      std::fprintf(stderr, "brickfront: unknown option '%s'\n", a.c_str());
      PrintUsage();
      return false;
    }
  }
  // The shared parser may have filled in a replay file, but the window does not play recordings,
  // so the run is refused with the command that does.
  if (!o.replay.empty()) {
    std::fprintf(stderr, "brickfront: recordings replay in the headless runner: brickfront-sim --replay %s\n",
                 o.replay.c_str());
    return false;
  }
  // Tested after the loop so that --probe may stand before --screenshot on the command line.
  if (!o.probe.empty() && o.screenshot.empty()) {
    std::fprintf(stderr, "brickfront: --probe goes with --screenshot\n");
    return false;
  }
  return true;
}

}  // namespace

// Returns 2 for bad arguments or a session that is not ok, 3 when there is no display or the
// window fails to open, and otherwise the code that Start or the run gave.
int main(int argc, char** argv) {
  AppOptions opt;
  if (!ParseArgs(argc, argv, opt)) return 2;
  const bool headless = !opt.screenshot.empty();

  // No display: say so in one line. A screenshot can still be made off screen.
  const bool hasDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
  // Only a run without --screenshot stops here; a screenshot goes on with the off-screen driver.
  if (!hasDisplay) {
    if (!headless) {
      std::fprintf(stderr,
                   "brickfront: no display ($DISPLAY and $WAYLAND_DISPLAY are unset): run brickfront-sim (scripts/play "
                   "does) for the headless game, or xvfb-run -a brickfront --screenshot FILE for a picture\n");
      return 3;
    }
    // SDL reads this hint when its video starts, so it has to be set before the window opens. It
    // is reached only when SDL_VIDEODRIVER is unset, so a driver chosen there is left alone.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  }

  AppWindow window;
  std::string error;
  if (!window.Open(opt, headless, &error)) {
    std::fprintf(stderr, "brickfront: %s\n", error.c_str());
    return 3;
  }

  // argv[0] may be missing when argc is 0, hence the null.
  GameSession session("brickfront", opt, argc > 0 ? argv[0] : nullptr);
  if (!session.ok()) return 2;
  // Declared after the session and the window it is built on, so it is destroyed before both.
  Game game(session, window);
  int rc = game.Start(opt);
  // A nonzero code from Start skips the run but not the shutdown below, and it is what main
  // returns.
  if (rc == 0) rc = headless ? game.RunScreenshot(opt) : game.RunInteractive(opt.frames);
  // Shut down in the reverse of the order they were set up: game, session, window.
  game.Stop();
  session.Close();
  window.Close();
  return rc;
}
