// The game in a page (index.html beside game.js). The page's address gives the session's options
// as arguments: ?fresh, ?seed=N, ?scene=N, ?save=NAME (a second save in the same browser). The
// page reaches the running game through two calls: bf_console (the console brickfront-sim has,
// for tests and for a look from the browser's developer tools) and bf_capture (the next frame's
// pixels).
#include <emscripten/em_asm.h>
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/game_session.h"
#include "web_game.h"

using namespace bf;

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* bf_console(WebGame* game, const char* line) {
  // The page copies the text out at once; it lives until the next call.
  static std::string result;
  result = game->RunConsoleLine(line ? line : "");
  return result.c_str();
}

EMSCRIPTEN_KEEPALIVE void bf_capture(WebGame* game) { game->RequestCapture(); }

}  // extern "C"

int main(int argc, char** argv) {
  // The preloaded data sits at /assets of the page's memory file system.
  setenv("BRICKFRONT_ASSETS", "/assets", 0);
  SessionOptions opt;
  for (int i = 1; i < argc; ++i) {
    if (ParseSessionOption("brickfront", argc, argv, i, opt) == OptionParse::NotMine)
      std::fprintf(stderr, "brickfront: ignoring the page option '%s'\n", argv[i]);
  }
  // Both live as long as the page: the browser calls back into them after main returns.
  auto* session = new GameSession("brickfront", opt, argc > 0 ? argv[0] : nullptr);
  auto* game = new WebGame(*session);
  const int rc = game->Start(opt);
  if (rc != 0) return rc;
  EM_ASM({ Module["bfGame"] = $0; }, game);
  game->Run();
  return 0;
}
