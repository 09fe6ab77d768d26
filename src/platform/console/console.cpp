/*
 * Holds the command table and runs lines against it, telling an optional listener when each
 * command starts and ends. Execute does the matching and calls the handler; RunScript repeats that
 * for a stream and counts failures without stopping at them. The formatters and parsers at the end
 * are shared with the typed argument binding.
 */
#include "platform/console/console.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>

namespace bf {

std::string ConsoleArgs::Rest(size_t i) const {
  if (i >= starts.size()) return {};
  // The offset comes from the split of this same line, so line and starts must be set together.
  std::string rest = line.substr(starts[i]);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
  return rest;
}

void Console::Register(std::string name, std::string usage, Handler handler) {
  commands_[std::move(name)] = Command{std::move(usage), std::move(handler)};
}

static void SplitWords(std::string_view line, std::vector<std::string>& words, std::vector<size_t>& starts) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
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
    std::string name = words[0];
    for (size_t k = 1; k < n; ++k) name += " " + words[k];
    auto it = commands_.find(name);
    if (it == commands_.end()) continue;
    ConsoleArgs args;
    args.line = std::string(line);
    // The n words that formed the name are removed, so handlers count only their own arguments.
    args.words.assign(words.begin() + static_cast<long>(n), words.end());
    args.starts.assign(starts.begin() + static_cast<long>(n), starts.end());
    // The listener hears only commands that were found, before the handler runs. Commands run
    // inside a handler report between this call and the matching OnCommandDone. Both views are
    // valid only during the call, so a listener must copy what it keeps.
    if (listener_) listener_->OnCommand(name, line);
    ConsoleResult r = it->second.handler(args);
    // This is called for failed results too, but not if the handler throws.
    if (listener_) listener_->OnCommandDone(name);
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
    // The carriage return counts as blank, so empty lines in files with Windows line endings are
    // skipped as well.
    if (first == std::string::npos || line[first] == '#') continue;
    ConsoleResult r = Execute(line);
    if (r.ok) {
      out << r.text << "\n";
    } else {
      ++failures;
      out << "error: line " << lineNo << ": " << r.text << "\n";
    }
    out.flush();
  }
  return failures;
}

std::vector<std::string> Console::Usage() const {
  std::vector<std::string> lines;
  // The map is sorted by name, so the list order does not depend on the order of registration. A
  // command without a usage text is listed by its name.
  for (const auto& [name, cmd] : commands_) lines.push_back(cmd.usage.empty() ? name : cmd.usage);
  return lines;
}

std::string FormatConsoleFloat(float v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // The longest float needs a sign, 39 digits, the point and 4 decimals, 45 characters in all, so
  // 64 is enough.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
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
  // Comparing end with the full size rejects trailing characters, and errno catches values too
  // large even for long.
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
  // out is written only after every check passes, so a caller's default survives a bad word.
  if (errno != 0 || end != str.c_str() + str.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace bf
