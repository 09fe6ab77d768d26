/*
 * Runs the game from a text prompt, mixing typed commands with frames stepped in real time. One
 * loop waits on the descriptor, collects the bytes into lines, carries those out and then steps
 * the frames that have come due. The wait is what paces the game: it is endless while the game
 * stands still and ends at the next frame's due time while it runs. Everything happens on one
 * thread, so a command always falls between two frames.
 */
#include "common/terminal_console.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <string>

#include "common/game_session.h"
#include "common/recording.h"
#include "platform/base/kv_store.h"

namespace bf {

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kMaxCatchUp = 6;  // frames per wake-up: a stalled terminal is no leap in game time

const char* const kIntro =
    "Brickfront on the terminal: the game runs without a window and you play it with commands.\n"
    "  run [SECONDS]     let the game run in real time (until 'pause', or for SECONDS)\n"
    "  pause             stop it; 'step SECONDS' jumps ahead at once instead\n"
    "  stick X Y         hold the joystick towards X (right) Y (up), e.g. 'stick 0 1'; 'release' lets go\n"
    "  touch X Y         a finger on the screen in pixels from the bottom left; 'untouch' lifts it\n"
    "  look              where the player is, the coins, bricks and level\n"
    "  help              every command; 'quit' (or Ctrl-D) ends the game, the save is kept\n"
    "Tip: brickfront-sim --autoplay lets the game play itself.\n";

// The player part is left out when no active Player exists; the rest is still reported.
std::string Look(GameSession& session) {
  const World& world = session.world();
  std::string out = "game time " + FormatConsoleFloat(world.time().time) + " s";
  if (const GameObject* player = FindPlayer(world)) {
    const Vector3 p = player->transform()->position();
    out += ", player at x " + FormatConsoleFloat(p.x) + " z " + FormatConsoleFloat(p.z);
  }
  out += ", coin " + std::to_string(Store().GetInt("Coin")) + ", bricks " + std::to_string(Store().GetInt("Rock")) +
         ", level " + std::to_string(Store().GetInt("LevelNo"));
  return out;
}

}  // namespace

int RunTerminalConsole(GameSession& session, int fd, std::ostream& out) {
  using Clock = std::chrono::steady_clock;
  Console& console = session.console();
  World& world = session.world();
  out << kIntro;
  world.Step(kFrame);  // the scene's objects start, so there is a player to look at
  auto prompt = [&] { out << "brickfront> " << std::flush; };
  prompt();

  bool running = false;
  double runLeft = 0;  // seconds of a `run SECONDS`; infinite for a plain `run`
  Clock::time_point next = Clock::now();
  std::string pending;
  for (;;) {
    // -1 lets poll sleep until there is input, so a paused game uses no processor time.
    int timeout = -1;
    if (running) {
      // Whole milliseconds, cut down: 16.6 ms left waits 16, and under 1 ms polls without waiting
      // until the frame is due.
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      timeout = wait > 0 ? static_cast<int>(wait) : 0;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeout);
    if (ready > 0) {
      char buf[512];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) {
        out << "\n";
        return 0;
      }
      // A read can end inside a line, so the unfinished tail stays here until its newline arrives.
      pending.append(buf, static_cast<size_t>(n));
    }
    for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      const size_t first = line.find_first_not_of(" \t\r");
      line = first == std::string::npos ? "" : line.substr(first);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
      if (line == "quit" || line == "exit") return 0;
      if (line.empty() || line[0] == '#') {
      } else if (line == "pause") {
        out << (running ? "paused: " : "not running: ") << Look(session) << "\n";
        running = false;
      } else if (line == "look") {
        out << Look(session) << "\n";
      } else if (line == "help") {
        out << kIntro << "Every command of the console:\n";
        for (const std::string& u : console.Usage()) out << "  " << u << "\n";
      } else if (line == "run" || line.rfind("run ", 0) == 0) {
        float seconds = 0;
        if (line != "run" && (!ParseConsoleFloat(line.substr(4), seconds) || seconds <= 0)) {
          out << "error: run wants no argument or a number of seconds above 0\n";
        } else {
          running = true;
          runLeft = line == "run" ? INFINITY : seconds;
          // The first frame is due at once, and time spent paused is not caught up.
          next = Clock::now();
          out << "running in real time" << (line == "run" ? " ('pause' stops)" : "") << "\n";
        }
      } else {
        const ConsoleResult r = console.Execute(line);
        out << (r.ok ? "" : "error: ") << r.text << "\n";
      }
      prompt();
    }
    if (!running) continue;
    // `run 1` steps 60 frames: after 59 about 0.017 s is left, and the 60th takes it just below 0.
    for (int i = 0; i < kMaxCatchUp && Clock::now() >= next && runLeft > 0; ++i) {
      world.Step(kFrame);
      // Counts on from the due time, not from now, so a slightly late wake-up is made up by the
      // following frames.
      next += std::chrono::microseconds(16667);
      runLeft -= kFrame;
    }
    // Drops what the cap left over: after a 300 ms stall six frames make up 100 ms and the rest is
    // forgotten.
    if (Clock::now() > next) next = Clock::now();
    // A plain `run` never gets here, as infinity less a frame stays infinity.
    if (runLeft <= 0) {
      running = false;
      out << "\n" << Look(session) << "\n";
      prompt();
    }
  }
}

}  // namespace bf
