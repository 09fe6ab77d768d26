/*
 * Runs text commands one line at a time and turns each into a result. Register fills a table of
 * names and handlers; Execute splits a line, finds the longest registered name at its start,
 * passes the remaining words to that handler and dresses up its errors, while RunScript feeds a
 * stream through Execute. RegisterCoreCommands adds the key-value store, time stepping and help
 * commands, which share the number parsers and formatters here. Its handlers keep references to
 * the console and world, so both must outlive any call.
 */
#include "platform/console.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <variant>

#include "platform/kv_store.h"
#include "platform/world.h"

namespace bf {

std::string ConsoleArgs::Rest(size_t i) const {
  if (i >= starts.size()) return {};
  // Cutting from the original line keeps the inner spacing that the split words lose: after "kv
  // set-string k a  b ", Rest(1) is "a  b", with only the trailing blanks dropped below.
  std::string rest = line.substr(starts[i]);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
  return rest;
}

void Console::Register(std::string name, std::string usage, Handler handler) {
  // A name registered again replaces the earlier usage and handler. Names need single spaces
  // between their words and three words at most, since Execute looks up nothing else.
  commands_[std::move(name)] = Command{std::move(usage), std::move(handler)};
}

static void SplitWords(std::string_view line, std::vector<std::string>& words, std::vector<size_t>& starts) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // Blanks at the end of the line stop here, so no empty word is stored and words and starts
    // stay the same length.
    if (i >= line.size()) break;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    words.emplace_back(line.substr(start, i - start));
    starts.push_back(start);
  }
}

ConsoleResult Console::Execute(std::string_view line) {
  std::vector<std::string> words;
  std::vector<size_t> starts;
  SplitWords(line, words, starts);
  if (words.empty()) return ConsoleResult::Error("empty command");
  // Longest matching command name, up to three words.
  for (size_t n = std::min<size_t>(3, words.size()); n >= 1; --n) {
    // Rejoining with single spaces lets "kv   get-int  a" match: "kv get-int a" is tried first and
    // missed, then "kv get-int" is found and "a" is left as the only argument.
    std::string name = words[0];
    for (size_t k = 1; k < n; ++k) name += " " + words[k];
    auto it = commands_.find(name);
    if (it == commands_.end()) continue;
    ConsoleArgs args;
    args.line = std::string(line);
    // Words and starts drop the same n entries, so index 0 means the first argument in both, while
    // line stays whole because the starts are offsets into it.
    args.words.assign(words.begin() + static_cast<long>(n), words.end());
    args.starts.assign(starts.begin() + static_cast<long>(n), starts.end());
    ConsoleResult r = it->second.handler(args);
    // The handler states only the fault; name and usage are added here, as in "kv get-int:
    // expected one key (usage: kv get-int KEY)".
    if (!r.ok) r.text = name + ": " + r.text + (it->second.usage.empty() ? "" : " (usage: " + it->second.usage + ")");
    return r;
  }
  return ConsoleResult::Error("unknown command '" + words[0] + "' (try 'help')");
}

int Console::RunScript(std::istream& in, std::ostream& out) {
  int failures = 0;
  int lineNo = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t first = line.find_first_not_of(" \t\r");
    // Blank lines and lines whose first visible character is # are skipped but already counted, so
    // error messages give the real position in the script. Without the skip, Execute would report
    // each blank line as an empty command.
    if (first == std::string::npos || line[first] == '#') continue;
    ConsoleResult r = Execute(line);
    if (r.ok) {
      out << r.text << "\n";
    } else {
      ++failures;
      out << "error: line " << lineNo << ": " << r.text << "\n";
    }
    // Flushing after each command lets a reader on the other end of a pipe see the result before
    // the next command runs.
    out.flush();
  }
  return failures;
}

std::vector<std::string> Console::Usage() const {
  std::vector<std::string> lines;
  for (const auto& [name, cmd] : commands_) lines.push_back(cmd.usage.empty() ? name : cmd.usage);
  return lines;
}

std::string FormatConsoleFloat(float v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
  std::string s = buf;
  // Zeros are trimmed only when there is a point to stop at: 1.5 goes from "1.5000" to "1.5", and
  // 100 from "100.0000" to "100." and then "100".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // Small negatives such as -0.00001 round to "-0.0000" and are trimmed to "-0"; they print as
  // plain zero.
  if (s == "-0") s = "0";
  return s;
}

std::string FormatConsoleVector(const Vector3& v) {
  return FormatConsoleFloat(v.x) + "," + FormatConsoleFloat(v.y) + "," + FormatConsoleFloat(v.z);
}

bool ParseConsoleInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  std::string str(s);
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(str.c_str(), &end, 10);
  // The whole text must be used up, so "12x" fails. The range test matters where long is wider
  // than int: 3000000000 parses there without an error but does not fit. On failure out is left
  // untouched.
  if (errno != 0 || end != str.c_str() + str.size() || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

bool ParseConsoleFloat(std::string_view s, float& out) {
  if (s.empty()) return false;
  std::string str(s);
  char* end = nullptr;
  errno = 0;
  float v = std::strtof(str.c_str(), &end);
  // strtof accepts "inf" and "nan" without setting errno, so the finite test is what rejects them;
  // 1e39 is too large for a float and sets errno.
  if (errno != 0 || end != str.c_str() + str.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

static std::string DescribeValue(const KvValue& v) {
  if (const int* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (const float* f = std::get_if<float>(&v)) return FormatConsoleFloat(*f);
  // Text is the case left after int and float; std::get throws if the value holds anything else,
  // so a new kind of value needs its own branch above.
  return std::get<std::string>(v);
}

void RegisterCoreCommands(Console& console, World& world) {
  console.Register("kv get-int", "kv get-int KEY", [](const ConsoleArgs& a) {
    if (a.count() != 1) return ConsoleResult::Error("expected one key");
    return ConsoleResult::Ok(std::to_string(Store().GetInt(a[0])));
  });
  console.Register("kv get-float", "kv get-float KEY", [](const ConsoleArgs& a) {
    if (a.count() != 1) return ConsoleResult::Error("expected one key");
    return ConsoleResult::Ok(FormatConsoleFloat(Store().GetFloat(a[0])));
  });
  console.Register("kv get-string", "kv get-string KEY", [](const ConsoleArgs& a) {
    if (a.count() != 1) return ConsoleResult::Error("expected one key");
    return ConsoleResult::Ok(Store().GetString(a[0]));
  });
  console.Register("kv set-int", "kv set-int KEY N", [](const ConsoleArgs& a) {
    int v = 0;
    if (a.count() != 2) return ConsoleResult::Error("expected a key and an integer");
    if (!ParseConsoleInt(a[1], v)) return ConsoleResult::Error("'" + a[1] + "' is not an integer");
    Store().SetInt(a[0], v);
    return ConsoleResult::Ok(a[0] + "=" + std::to_string(v));
  });
  console.Register("kv set-float", "kv set-float KEY X", [](const ConsoleArgs& a) {
    float v = 0;
    if (a.count() != 2) return ConsoleResult::Error("expected a key and a number");
    if (!ParseConsoleFloat(a[1], v)) return ConsoleResult::Error("'" + a[1] + "' is not a number");
    Store().SetFloat(a[0], v);
    return ConsoleResult::Ok(a[0] + "=" + FormatConsoleFloat(v));
  });
  console.Register("kv set-string", "kv set-string KEY TEXT", [](const ConsoleArgs& a) {
    if (a.count() < 1) return ConsoleResult::Error("expected a key and a text");
    // With a key alone, Rest(1) is past the last word and returns an empty text, which is then
    // stored.
    std::string text = a.Rest(1);
    Store().SetString(a[0], text);
    return ConsoleResult::Ok(a[0] + "=" + text);
  });
  console.Register("kv dump", "kv dump", [](const ConsoleArgs& a) {
    if (a.count() != 0) return ConsoleResult::Error("takes no arguments");
    std::string out;
    for (const std::string& key : Store().Keys()) {
      if (!out.empty()) out += "\n";
      auto v = Store().Get(key);
      out += key + "=" + (v ? DescribeValue(*v) : "");
    }
    return ConsoleResult::Ok(out.empty() ? "(empty)" : out);
  });
  console.Register("step", "step SECONDS", [&world](const ConsoleArgs& a) {
    float seconds = 0;
    if (a.count() != 1 || !ParseConsoleFloat(a[0], seconds) || seconds < 0)
      return ConsoleResult::Error("expected a number of seconds, 0 or more");
    // Time advances in whole frames of 1/60 s, rounded to the nearest: 0.5 gives 30 frames, 0.01
    // gives 1 (0.6 rounded up) and 0.005 gives none.
    long frames = std::lround(seconds * 60.0f);
    for (long i = 0; i < frames; ++i) world.Step(1.0f / 60.0f);
    return ConsoleResult::Ok("stepped " + std::to_string(frames) + " frames");
  });
  console.Register("frames", "frames N", [&world](const ConsoleArgs& a) {
    int n = 0;
    if (a.count() != 1 || !ParseConsoleInt(a[0], n) || n < 0)
      return ConsoleResult::Error("expected a number of frames, 0 or more");
    for (int i = 0; i < n; ++i) world.Step(1.0f / 60.0f);
    return ConsoleResult::Ok("stepped " + std::to_string(n) + " frames");
  });
  console.Register("time", "time", [&world](const ConsoleArgs& a) {
    if (a.count() != 0) return ConsoleResult::Error("takes no arguments");
    const TimeState& t = world.time();
    return ConsoleResult::Ok(FormatConsoleFloat(t.time) + " (real " + FormatConsoleFloat(t.unscaledTime) +
                             ", frame " + std::to_string(t.frameCount) + ")");
  });
  console.Register("help", "help", [&console](const ConsoleArgs&) {
    std::string out;
    // The list is built on each call, so commands registered after help appear too, and it is
    // joined with semicolons to keep the reply on one line.
    for (const std::string& u : console.Usage()) out += (out.empty() ? "" : "; ") + u;
    return ConsoleResult::Ok(out);
  });
}

}  // namespace bf
