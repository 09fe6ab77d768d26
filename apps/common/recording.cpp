/*
 * Writes a run's input to a text file, reads such a file back, and plays it to see whether the
 * world ends in the same state. RunRecorder listens to Input and the console and counts frames
 * through systems it adds to the world; ParseRecording() turns the lines into starting values and
 * a list of events, which PlayRecording() feeds to the same Input, Screen, ad and console calls.
 * Begin() has to come before the scene loads, and Finish() while the world and the store still
 * exist. Both sides end in RunStateHash(), whose results are compared.
 */
#include "common/recording.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>

#include "core/ALife.h"
#include "platform/scene/camera.h"
#include "platform/scene/world.h"
#include "platform/services/ads.h"

namespace bf {

namespace {

// Their effects reach the recording through Input and the frames; every other command is kept whole.
bool KeptAsInput(std::string_view name) {
  // OnCommand() writes no 'c' line for these and leaves muted_ alone, so the touches and frames
  // they cause get lines of their own.
  return name == "stick" || name == "release" || name == "touch" || name == "untouch" || name == "step" ||
         name == "frames" || name == "run";
}

// The fewest digits that read back to the same float.
std::string Number(float v) {
  char buf[32];
  // Nine significant digits are enough for a 32-bit float, so the last try is exact. 0.1f passes
  // at once as "0.1", while the float nearest 1/60 fails with six and seven digits and becomes
  // "0.016666668" with eight.
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  return buf;
}

// Words() splits a line at white space, so a key or text with a space must be written without one:
// "a b" becomes "a\sb". The backslash itself is doubled, so that a literal "\s" in the text is not
// read back as a space.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ' ':
        out += "\\s";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The inverse of Escape(). It returns false for a backslash at the end or before an unknown
// letter, and out then holds only the part read so far.
bool Unescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) return false;
    switch (s[i]) {
      case '\\':
        out += '\\';
        break;
      case 's':
        out += ' ';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      default:
        return false;
    }
  }
  return true;
}

bool ReadFloat(const std::string& s, float& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtof(s.c_str(), &end);
  // The whole word must be used up, so "1.5x" fails. errno is cleared beforehand because a
  // successful call does not reset it, and isfinite() turns away "inf" and "nan", which strtof
  // accepts.
  return end == s.c_str() + s.size() && errno == 0 && std::isfinite(out);
}

bool ReadInt(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtol(s.c_str(), &end, 10);
  // strtol stops at the first character that is no digit, so "12x" leaves end on the x and fails;
  // errno catches numbers too large for a long.
  return end == s.c_str() + s.size() && errno == 0;
}

bool ReadInt(const std::string& s, int& out) {
  long v = 0;
  // The range is checked before the cast. Where long has 64 bits, 3000000000 parses as a long but
  // is refused here instead of wrapping.
  if (!ReadInt(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

bool ReadClock(const std::string& s, DateTime& t) {
  char tail = 0;
  // tail is there to catch anything after the milliseconds: a clean match fills seven fields, and
  // one more character would make it eight and fail the test below.
  int n = std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                      &t.second, &t.millisecond, &tail);
  return n == 7 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 && t.hour < 24 &&
         t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60 && t.millisecond >= 0;
}

// Runs of white space count as one gap and give no empty words, so an empty value at the end of a
// line simply disappears.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Sums for one tag. Three active objects, two of them living with health 30 and 50, give active 3,
// alive 2 and health 80.
struct TagCount {
  int active = 0, alive = 0;
  long health = 0;
};

// Visits parents before children, and an inactive object hides its whole subtree. player must
// start out null; it keeps the first match in this order, and both player and tags carry over from
// one root to the next.
void Walk(const GameObject* go, const GameObject*& player, std::map<std::string, TagCount>& tags) {
  if (!go->activeInHierarchy()) return;
  if (!player && go->CompareTag("Player")) player = go;
  // An untagged object is left out of the sums, but its children are still visited.
  if (!go->CompareTag("Untagged")) {
    TagCount& t = tags[go->tag];
    ++t.active;
    if (const ALife* life = go->GetComponent<ALife>(); life && life->isActiveAndEnabled() && life->Health() > 0) {
      ++t.alive;
      t.health += life->Health();
    }
  }
  for (const Transform* child : go->transform()->children()) Walk(child->gameObject(), player, tags);
}

}  // namespace

// Reads in one pass: the version line, the starting values up to 'begin', then events, and perhaps
// 'end'. On failure error says why, and out may be partly filled, so it must not be played.
bool ParseRecording(std::istream& in, const std::string& name, Recording& out, std::string& error) {
  out = Recording{};
  int lineNo = 0;
  bool begun = false, sawSeed = false, sawScene = false, sawClock = false, sawScreen = false;
  std::string line;
  // It always returns false, so a caller can set the message and leave in one statement. lineNo is
  // captured by reference and therefore names the line being read at that moment.
  auto fail = [&](const std::string& why) {
    error = name + ":" + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // Lets a file with Windows line ends be read: getline leaves the '\r' on the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNo == 1) {
      std::vector<std::string> w = Words(line);
      int version = 0;
      if (w.size() != 2 || w[0] != "brickfront-recording" || !ReadInt(w[1], version))
        return fail("not a recording (its first line must be 'brickfront-recording " +
                    std::to_string(kRecordingVersion) + "')");
      if (version != kRecordingVersion)
        return fail("recording version " + w[1] + ", but this program reads version " +
                    std::to_string(kRecordingVersion));
      continue;
    }
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // Blank lines and '#' lines have already been passed over, so they may still follow the end
    // line.
    if (out.ended) return fail("nothing may follow the end line");
    // A command keeps its line as typed, spaces and all.
    if (line.compare(first, 2, "c ") == 0) {
      if (!begun) return fail("'c' (a console command) comes after 'begin'");
      RecordedEvent e;
      e.kind = RecordedEvent::Kind::Command;
      e.line = lineNo;
      e.text = line.substr(first + 2);
      out.events.push_back(std::move(e));
      continue;
    }
    const std::vector<std::string> w = Words(line);
    const std::string& key = w[0];
    // lo and hi are inclusive and count the words after the key. It sets error itself, so callers
    // just return false.
    auto want = [&](size_t lo, size_t hi, const char* usage) {
      if (w.size() - 1 >= lo && w.size() - 1 <= hi) return true;
      fail("'" + key + "' wants " + usage + ", got " + std::to_string(w.size() - 1) + " word" +
           (w.size() == 2 ? "" : "s"));
      return false;
    };
    // For starting values that may appear once. 'save' makes its own check for 'begin', since it
    // needs a line per key.
    auto header = [&](bool& seen) {
      if (begun) return fail("'" + key + "' belongs before 'begin'");
      if (seen) return fail("a second '" + key + "' line");
      seen = true;
      return true;
    };
    RecordedEvent e;
    e.line = lineNo;
    if (key == "seed" || key == "scene") {
      if (!header(key == "seed" ? sawSeed : sawScene) || !want(1, 1, "one integer")) return false;
      if (!ReadInt(w[1], key == "seed" ? out.seed : out.scene)) return fail("'" + w[1] + "' is not an integer");
    } else if (key == "clock") {
      if (!header(sawClock) || !want(1, 1, "a date and time like 2024-03-07T09:05:03.000")) return false;
      if (!ReadClock(w[1], out.clock)) return fail("'" + w[1] + "' is no date and time like 2024-03-07T09:05:03.000");
    } else if (key == "save") {
      if (begun) return fail("'save' belongs before 'begin'");
      if (!want(2, 3, "a key, a type (int, float, string) and a value")) return false;
      KvWrite kw;
      // An empty string leaves no fourth word, as in "save name string", so a missing value is
      // read as empty. For int and float the empty value is then refused by ReadInt() and
      // ReadFloat().
      std::string value = w.size() > 3 ? w[3] : "";
      if (!Unescape(w[1], kw.key) || kw.key.empty()) return fail("bad key '" + w[1] + "'");
      if (w[2] == "string") {
        std::string s;
        if (!Unescape(value, s)) return fail("bad escape in '" + value + "'");
        kw.value = KvValue(std::move(s));
      } else if (w[2] == "int") {
        int v = 0;
        if (!ReadInt(value, v)) return fail("'" + value + "' is not an integer");
        kw.value = KvValue(v);
      } else if (w[2] == "float") {
        float v = 0;
        if (!ReadFloat(value, v)) return fail("'" + value + "' is not a number");
        kw.value = KvValue(v);
      } else {
        return fail("unknown type '" + w[2] + "' (int, float or string)");
      }
      out.save.push_back(std::move(kw));
    } else if (key == "screen") {
      if (!want(2, 2, "the width and height in pixels")) return false;
      int width = 0, height = 0;
      if (!ReadInt(w[1], width) || !ReadInt(w[2], height) || width < 1 || height < 1)
        return fail("the screen wants two positive integers");
      // The same key has two meanings: before 'begin' it gives the starting size, once; afterwards
      // each line is an event, with the width in id and the height in count.
      if (!begun) {
        if (!header(sawScreen)) return false;
        out.width = width;
        out.height = height;
        continue;
      }
      e.kind = RecordedEvent::Kind::Screen;
      e.id = width;
      e.count = height;
      out.events.push_back(e);
    } else if (key == "begin") {
      if (begun) return fail("a second 'begin'");
      if (!want(0, 0, "nothing")) return false;
      // These four are required, while a run with an empty save has no 'save' lines at all.
      if (!sawSeed || !sawScene || !sawClock || !sawScreen)
        return fail("the start is missing its " +
                    std::string(!sawSeed    ? "seed"
                                : !sawScene ? "scene"
                                : !sawClock ? "clock"
                                            : "screen") +
                    " line");
      begun = true;
    } else if (!begun) {
      // Everything below is an event or the end, so this one test keeps them all out of the start,
      // misspelt keys included.
      return fail("'" + key + "' is not part of a recording's start (seed, scene, clock, screen, save, begin)");
    } else if (key == "f") {
      if (!want(1, 2, "a frame time and a count")) return false;
      long n = 1;
      if (!ReadFloat(w[1], e.dt) || e.dt < 0) return fail("'" + w[1] + "' is not a frame time in seconds");
      // Without a count the line stands for one frame: "f 0.02" is one and "f 0.02 50" is fifty.
      // The upper limit also makes the cast to int below lossless.
      if (w.size() == 3 && (!ReadInt(w[2], n) || n < 1 || n > 100000000))
        return fail("'" + w[2] + "' is not a frame count");
      e.kind = RecordedEvent::Kind::Frames;
      e.count = static_cast<int>(n);
      out.events.push_back(e);
    } else if (key == "d" || key == "m" || key == "u") {
      if (!want(3, 3, "a touch id and a position x y")) return false;
      if (!ReadInt(w[1], e.id)) return fail("'" + w[1] + "' is not a touch id");
      if (!ReadFloat(w[2], e.at.x) || !ReadFloat(w[3], e.at.y)) return fail("the position wants two numbers");
      e.kind = key == "d"   ? RecordedEvent::Kind::Down
               : key == "m" ? RecordedEvent::Kind::Move
                            : RecordedEvent::Kind::Up;
      out.events.push_back(e);
    } else if (key == "cancel" || key == "release") {
      if (!want(0, 0, "nothing")) return false;
      e.kind = key == "cancel" ? RecordedEvent::Kind::Cancel : RecordedEvent::Kind::Release;
      out.events.push_back(e);
    } else if (key == "stick") {
      if (!want(2, 2, "a direction x y")) return false;
      if (!ReadFloat(w[1], e.at.x) || !ReadFloat(w[2], e.at.y)) return fail("the direction wants two numbers");
      e.kind = RecordedEvent::Kind::Stick;
      out.events.push_back(e);
    } else if (key == "ad") {
      if (!want(1, 1, "close, click or banner")) return false;
      if (w[1] == "close")
        e.id = static_cast<int>(AdCall::Close);
      else if (w[1] == "click")
        e.id = static_cast<int>(AdCall::Click);
      else if (w[1] == "banner")
        e.id = static_cast<int>(AdCall::Banner);
      else
        return fail("unknown ad tap '" + w[1] + "' (close, click or banner)");
      e.kind = RecordedEvent::Kind::Ad;
      out.events.push_back(e);
    } else if (key == "end") {
      if (!want(2, 2, "the frame count and the state hash")) return false;
      if (!ReadInt(w[1], out.endFrames) || out.endFrames < 0) return fail("'" + w[1] + "' is not a frame count");
      // HashText() writes exactly 16 lower-case digits, so a shortened or upper-case hash is
      // refused.
      if (w[2].size() != 16 || w[2].find_first_not_of("0123456789abcdef") != std::string::npos)
        return fail("'" + w[2] + "' is not a state hash (16 hex digits)");
      out.endHash = w[2];
      // From now on any further content is an error. A file that stops before this line still
      // parses, with ended left false.
      out.ended = true;
    } else {
      return fail("unknown line '" + key + "'");
    }
  }
  if (lineNo == 0) {
    error = name + ": empty file, not a recording";
    return false;
  }
  // Unlike a missing 'end', this is an error: without 'begin' the starting values may be
  // incomplete and there are no events to play.
  if (!begun) {
    error = name + ": the recording has no 'begin' line (its start is incomplete)";
    return false;
  }
  return true;
}

bool LoadRecording(const std::string& path, Recording& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the recording '" + path + "'";
    return false;
  }
  return ParseRecording(in, path, out, error);
}

// The text behind the state hash: scene, frame number, save, player and the sums per tag. Any
// change to its wording or order changes the hash, and recordings finished earlier then stop
// matching. It reads Store(), so a store must be installed.
std::string DescribeRunState(const World& world) {
  std::string out = "scene " + std::to_string(world.activeSceneIndex()) + "\n";
  out += "frame " + std::to_string(world.time().frameCount) + "\n";
  std::string save = Store().Describe();
  std::istringstream lines(save);
  for (std::string l; std::getline(lines, l);) out += "save " + l + "\n";
  const GameObject* player = nullptr;
  std::map<std::string, TagCount> tags;
  for (const GameObject* root : world.roots()) Walk(root, player, tags);
  if (player) {
    const ALife* life = player->GetComponent<ALife>();
    out += "player " + FormatConsoleVector(player->transform()->position()) + " health " +
           std::to_string(life ? life->Health() : 0) + "\n";
  } else {
    out += "player none\n";
  }
  // The map is sorted by tag, so the order of these lines does not depend on the order in which
  // the objects were visited.
  for (const auto& [tag, t] : tags)
    out += "tag " + tag + " active " + std::to_string(t.active) + " alive " + std::to_string(t.alive) + " health " +
           std::to_string(t.health) + "\n";
  return out;
}

// Uses the same walk as DescribeRunState(), so both pick the same object; the sums are thrown
// away. The result is null when no active object has the player tag.
const GameObject* FindPlayer(const World& world) {
  const GameObject* player = nullptr;
  std::map<std::string, TagCount> tags;
  for (const GameObject* root : world.roots()) Walk(root, player, tags);
  return player;
}

std::string HashText(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  // Reading the bytes as unsigned keeps one above 127 from being sign-extended, which would give
  // another hash where char is signed. The multiplication wraps at 64 bits, as unsigned arithmetic
  // is defined to.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  // Zero padding always gives 16 digits, the length the parser asks for; buf has one more place
  // for the terminator.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

std::string RunStateHash(const World& world) { return HashText(DescribeRunState(world)); }

// Fixes the device's clock at start and moves it on by each frame's unscaled time, so 50 frames of
// 0.02 take it about one second further however long they really took. The added system keeps a
// reference to device, which must outlive the world's use of it.
void ClockFollowsFrames(World& world, LocalDevice& device, const DateTime& start) {
  device.SetFixedNow(start);
  world.AddSystem(FramePhase::BeforeUpdate,
                  [&device](World& w) { device.AdvanceClock(static_cast<double>(w.time().unscaledDeltaTime)); });
}

RunRecorder::RunRecorder(World& world, Console& console, LocalDevice& device)
    : world_(world), console_(console), device_(device) {}

// Finishes a recording that was begun but not ended. Finish() uses the world, the console and the
// store, so the recorder must go before they do.
RunRecorder::~RunRecorder() {
  if (begun_ && !finished_) Finish();
}

bool RunRecorder::Open(const std::string& path, std::string& error) {
  path_ = path;
  out_.open(path, std::ios::out | std::ios::trunc);
  if (!out_) {
    error = "cannot write the recording '" + path + "'";
    return false;
  }
  return true;
}

void RunRecorder::Write(const std::string& line) {
  out_ << line << '\n';
  bytes_ += static_cast<long>(line.size()) + 1;
}

// Writes the starting values, then begins to listen. Open() must have succeeded first, and the
// scene must not be loaded yet, because the save lines have to show what the scene will find.
void RunRecorder::Begin(int seed, int scene) {
  // The clock as the game reads it, to the millisecond the file keeps.
  DateTime now = device_.Now();
  Write("brickfront-recording " + std::to_string(kRecordingVersion));
  Write("seed " + std::to_string(seed));
  Write("scene " + std::to_string(scene));
  Write("clock " + now.ToIso());
  // Remembered so that Frame() and Prepare() can notice a later change of size.
  width_ = Screen::width();
  height_ = Screen::height();
  Write("screen " + std::to_string(width_) + " " + std::to_string(height_));
  for (const std::string& key : Store().Keys()) {
    std::optional<KvValue> v = Store().Get(key);
    if (!v) continue;
    std::string line = "save " + Escape(key);
    if (const int* i = std::get_if<int>(&*v))
      line += " int " + std::to_string(*i);
    else if (const float* f = std::get_if<float>(&*v))
      line += " float " + Number(*f);
    else
      line += " string " + Escape(std::get<std::string>(*v));
    Write(line);
  }
  Write("begin");
  // The run being recorded gets the same stepped clock as its replay, starting from the very value
  // written above.
  ClockFollowsFrames(world_, device_, now);
  // The frame's time as the world took it; the end of the frame lets Input be heard again.
  world_.AddSystem(FramePhase::BeforeUpdate, [this](World& w) {
    // The test comes before inFrame_ goes up, so the frame itself is counted while input raised
    // during it is not.
    if (Hearing()) Frame(w.time().unscaledDeltaTime);
    inFrame_ = true;
  });
  world_.AddSystem(FramePhase::FrameDone, [this](World&) { inFrame_ = false; });
  Input::SetListener(this);
  console_.SetListener(this);
  begun_ = true;
}

void RunRecorder::Frame(float dt) {
  // The comparison is exact on purpose: a replay has to step by the same floats, so even a tiny
  // difference starts a new line.
  if (pendingFrames_ > 0 && dt != pendingDt_) FlushFrames();
  // This comes before the new frame is counted, so earlier frames are written under the old size
  // and this one after the 'screen' line.
  if (Screen::width() != width_ || Screen::height() != height_) Prepare();
  pendingDt_ = dt;
  ++pendingFrames_;
  ++frames_;
}

void RunRecorder::FlushFrames() {
  if (pendingFrames_ == 0) return;
  Write("f " + Number(pendingDt_) + (pendingFrames_ > 1 ? " " + std::to_string(pendingFrames_) : ""));
  pendingFrames_ = 0;
  // A window that is closed hard keeps all but its last moments.
  out_.flush();
}

// Called before an event is written, so that the frames already passed stand ahead of it in the
// file, and so does a change of size that would alter what a touch position means.
void RunRecorder::Prepare() {
  FlushFrames();
  if (Screen::width() != width_ || Screen::height() != height_) {
    width_ = Screen::width();
    height_ = Screen::height();
    Write("screen " + std::to_string(width_) + " " + std::to_string(height_));
  }
}

void RunRecorder::Touch(char kind, int id, Vector2 at) {
  if (!Hearing()) return;
  Prepare();
  Write(std::string(1, kind) + " " + std::to_string(id) + " " + Number(at.x) + " " + Number(at.y));
}

void RunRecorder::OnCancelAll() {
  if (!Hearing()) return;
  Prepare();
  Write("cancel");
}

void RunRecorder::OnVirtualStick(Vector2 direction, bool held) {
  if (!Hearing()) return;
  Prepare();
  // A release is written without a direction; PlayRecording() passes a zero one for it.
  Write(held ? "stick " + Number(direction.x) + " " + Number(direction.y) : std::string("release"));
}

void RunRecorder::Ad(AdCall call) {
  if (!Hearing()) return;
  Prepare();
  Write(call == AdCall::Close ? "ad close" : call == AdCall::Click ? "ad click" : "ad banner");
}

void RunRecorder::OnCommand(std::string_view name, std::string_view line) {
  const bool keep = Hearing() && !KeptAsInput(name);
  if (keep) {
    Prepare();
    std::string text(line);
    // One line in the file: a command line never holds a line break, but make sure.
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    Write("c " + text);
    // Counts the kept commands still running. It goes up after the line is written and comes down
    // in OnCommandDone().
    ++muted_;
  }
  // Pushed for kept and unkept commands alike, so that nested ones pair up: a kept command that
  // runs "step" pushes true, then false, and only the pop of the true lowers muted_.
  commandMuted_.push_back(keep);
}

void RunRecorder::OnCommandDone(std::string_view) {
  // A command whose start was not heard here has nothing to undo.
  if (commandMuted_.empty()) return;
  if (commandMuted_.back()) --muted_;
  commandMuted_.pop_back();
}

const std::string& RunRecorder::Finish() {
  // A second call returns the stored hash and writes nothing, so the file gets one end line.
  if (finished_) return hash_;
  if (begun_) {
    // The pending frames must be in the file before the end line, since the parser accepts nothing
    // after it.
    FlushFrames();
    Input::SetListener(nullptr);
    console_.SetListener(nullptr);
  }
  hash_ = RunStateHash(world_);
  Write("end " + std::to_string(world_.time().frameCount) + " " + hash_);
  out_.flush();
  finished_ = true;
  return hash_;
}

// Plays the events in file order and returns the hash for the caller to compare. The starting
// values in rec are not applied here: the save, clock, screen and scene must already be in place.
std::string PlayRecording(const Recording& rec, const std::string& name, World& world, Console& console, AdNetwork& ads,
                          std::ostream& log) {
  using Kind = RecordedEvent::Kind;
  for (const RecordedEvent& e : rec.events) {
    switch (e.kind) {
      case Kind::Frames:
        // One event stands for a run of equal frames, so "f 0.02 50" makes 50 separate steps of
        // 0.02, not a single step of one second.
        for (int i = 0; i < e.count; ++i) world.Step(e.dt);
        break;
      case Kind::Down:
        Input::TouchDown(e.id, e.at, &world);
        break;
      case Kind::Move:
        Input::TouchMove(e.id, e.at);
        break;
      case Kind::Up:
        Input::TouchUp(e.id, e.at);
        break;
      case Kind::Cancel:
        Input::CancelAll();
        break;
      case Kind::Stick:
        Input::SetVirtualStick(e.at, true);
        break;
      case Kind::Release:
        Input::SetVirtualStick({}, false);
        break;
      case Kind::Screen:
        // For this kind id holds the width and count the height, as the parser stored them.
        Screen::SetSize(e.id, e.count);
        break;
      case Kind::Ad:
        if (e.id == static_cast<int>(AdCall::Close))
          ads.CloseOverlay();
        else if (e.id == static_cast<int>(AdCall::Click))
          ads.ClickOverlay();
        else
          ads.ClickBanner();
        break;
      case Kind::Command: {
        ConsoleResult r = console.Execute(e.text);
        // A failed command is reported with its line in the recording, but the replay goes on: it
        // may have failed in the recorded run as well, and the final hash settles whether the runs
        // agree.
        if (!r.ok) log << name << ":" << e.line << ": the command failed: " << r.text << "\n";
        break;
      }
    }
  }
  return RunStateHash(world);
}

}  // namespace bf
