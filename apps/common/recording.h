// A run's input kept as text, so the run can be played again exactly: `--record FILE` writes one,
// `--replay FILE` plays it into a fresh game, and both print a hash of the state the run ended in.
// The window records the frame times it stepped and the touches, mouse and keys as Input took them;
// the headless runner records its script the same way, so either replays in the headless runner.
//
// The file, one item a line, words split by spaces (version 1):
//   brickfront-recording 1           first line: the format and its version
//   seed N                           the random generator's seed
//   scene N                          the scene the run started in
//   clock YYYY-MM-DDTHH:MM:SS.mmm    the device's clock at the start; while recording or replaying it
//                                    moves on with the frames' real time, so both read the same dates
//   screen W H                       the screen in pixels (again among the events whenever it changes)
//   save KEY int|float|string VALUE  the save as it was before the first scene loaded, one key a line
//   begin                            the start is complete; the events follow
//   f DT [N]                         N frames (default 1) of DT seconds of real time each
//   d|m|u ID X Y                     a touch down, moved, up; screen pixels from the bottom left
//   cancel                           every touch ended without a click (the window lost focus)
//   stick X Y | release              the virtual stick (keys, console) held towards X Y, or let go
//   ad close|click|banner            a tap that an ad took: its close control, the ad, the banner
//   c LINE                           a console command other than the input and stepping ones (stick,
//                                    release, touch, untouch, step, frames, run), whose effects are
//                                    kept as the lines above
//   end FRAMES HASH                  the frame count and the state hash when the recording stopped
// Lines starting with # are notes. Keys and string values escape \, space, tab, CR and LF as \\ \s
// \t \r \n. Numbers have the fewest digits that read back to the same float, so a replay steps the
// very times that were recorded.
//
// The state hash covers (DescribeRunState): the scene, the frame count, every key of the save with
// its type and value (the level, coin, bricks, building levels and soldiers are kept there), the
// first active object tagged Player (position and health) and, per tag, how many objects are
// active and how many of their lives are alive with how much health. It is 64-bit FNV-1a of that
// text, as 16 hex digits.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/kv_store.h"
#include "platform/base/math.h"
#include "platform/console/console.h"
#include "platform/services/device.h"
#include "platform/ui/input.h"

namespace bf {

class AdNetwork;
class World;

inline constexpr int kRecordingVersion = 1;

enum class AdCall : uint8_t { Close, Click, Banner };

struct RecordedEvent {
  enum class Kind : uint8_t { Frames, Down, Move, Up, Cancel, Stick, Release, Screen, Ad, Command };
  Kind kind = Kind::Frames;
  int line = 0;      // in the file, for messages
  int id = 0;        // touch id; screen width; the AdCall
  int count = 1;     // frames; screen height
  float dt = 0;      // frame time
  Vector2 at;        // touch position; stick direction
  std::string text;  // console command
};

struct Recording {
  int seed = 0;
  int scene = 0;
  DateTime clock;
  int width = 0, height = 0;
  std::vector<KvWrite> save;
  std::vector<RecordedEvent> events;
  bool ended = false;  // an end line was there (a run that was killed has none)
  long endFrames = 0;
  std::string endHash;
};

// Reads a recording; false with "NAME:LINE: why" (or "NAME: why") in error.
bool ParseRecording(std::istream& in, const std::string& name, Recording& out, std::string& error);
bool LoadRecording(const std::string& path, Recording& out, std::string& error);

std::string DescribeRunState(const World& world);
// The first active object tagged Player, in the order of the world's tree; null when there is none.
const GameObject* FindPlayer(const World& world);
std::string RunStateHash(const World& world);
// 64-bit FNV-1a as 16 hex digits.
std::string HashText(const std::string& text);

// The device's clock starts at `start` and moves on with every frame's real time.
void ClockFollowsFrames(World& world, LocalDevice& device, const DateTime& start);

// Writes a recording while the run goes on: it hears Input and the console, and a frame system
// notes each frame's time. The front end adds what only it sees (taps the ads took).
class RunRecorder final : public InputListener, public ConsoleListener {
 public:
  RunRecorder(World& world, Console& console, LocalDevice& device);
  ~RunRecorder();
  RunRecorder(const RunRecorder&) = delete;
  RunRecorder& operator=(const RunRecorder&) = delete;

  // False with the reason when the file cannot be written.
  bool Open(const std::string& path, std::string& error);
  // Writes the start (the save as it is now, the screen, the clock) and starts listening; call it
  // right before the first scene loads.
  void Begin(int seed, int scene);
  void Ad(AdCall call);
  // Writes the end line and stops listening; returns the state hash. Later calls return it again.
  const std::string& Finish();

  bool finished() const { return finished_; }
  long frames() const { return frames_; }
  long bytes() const { return bytes_; }
  const std::string& path() const { return path_; }

  void OnTouchDown(int id, Vector2 screen) override { Touch('d', id, screen); }
  void OnTouchMove(int id, Vector2 screen) override { Touch('m', id, screen); }
  void OnTouchUp(int id, Vector2 screen) override { Touch('u', id, screen); }
  void OnCancelAll() override;
  void OnVirtualStick(Vector2 direction, bool held) override;
  void OnCommand(std::string_view name, std::string_view line) override;
  void OnCommandDone(std::string_view name) override;

 private:
  bool Hearing() const { return begun_ && !finished_ && muted_ == 0 && !inFrame_; }
  void Frame(float dt);
  void Touch(char kind, int id, Vector2 at);
  // Before any event: the frames so far and a changed screen go out first.
  void Prepare();
  void FlushFrames();
  void Write(const std::string& line);

  World& world_;
  Console& console_;
  LocalDevice& device_;
  std::ofstream out_;
  std::string path_, hash_;
  bool begun_ = false, finished_ = false, inFrame_ = false;
  int muted_ = 0;
  std::vector<bool> commandMuted_;  // per command running, whether it muted the others
  float pendingDt_ = 0;
  long pendingFrames_ = 0, frames_ = 0, bytes_ = 0;
  int width_ = 0, height_ = 0;
};

// Plays the events of a recording whose start is already in place (seed, save, clock, screen, the
// first scene). Commands that fail again are told on log with their line. Returns the state hash.
std::string PlayRecording(const Recording& rec, const std::string& name, World& world, Console& console, AdNetwork& ads,
                          std::ostream& log);

}  // namespace bf
