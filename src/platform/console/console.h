// The console: one command a line, one line of result each. Scripts, the headless runner and the
// window's --script all go through it; subsystems add their own commands.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"

namespace bf {

struct ConsoleArgs {
  std::vector<std::string> words;  // the words after the command's name
  std::string line;                // the whole line as typed
  std::vector<size_t> starts;      // where each word starts in line
  size_t count() const { return words.size(); }
  const std::string& operator[](size_t i) const { return words[i]; }
  // The rest of the line from word i on, as typed (texts with spaces).
  std::string Rest(size_t i) const;
};

struct ConsoleResult {
  bool ok = true;
  std::string text;
  static ConsoleResult Ok(std::string t) { return {true, std::move(t)}; }
  static ConsoleResult Error(std::string t) { return {false, std::move(t)}; }
};

// Hears each command as it runs: the name it resolved to, the line, and when it is done (commands
// may run others inside). A recording of the run keeps what it needs.
class ConsoleListener {
 public:
  virtual void OnCommand(std::string_view name, std::string_view line) = 0;
  virtual void OnCommandDone(std::string_view name) = 0;

 protected:
  ~ConsoleListener() = default;
};

class Console {
 public:
  using Handler = std::function<ConsoleResult(const ConsoleArgs&)>;

  // name may be several words ("kv get-int"); the longest registered prefix of a line wins.
  void Register(std::string name, std::string usage, Handler handler);
  ConsoleResult Execute(std::string_view line);
  // Runs every line; prints each result, errors as "error: line N: ...". Returns the failure count.
  int RunScript(std::istream& in, std::ostream& out);
  std::vector<std::string> Usage() const;
  // One listener at a time; null for none. It must outlive its use.
  void SetListener(ConsoleListener* listener) { listener_ = listener; }

 private:
  struct Command {
    std::string usage;
    Handler handler;
  };
  std::map<std::string, Command, std::less<>> commands_;
  ConsoleListener* listener_ = nullptr;
};

// Number formatting shared by every command: up to 4 decimals, no trailing zeros.
std::string FormatConsoleFloat(float v);
// "x,y,z" with the same digits, the form the commands read positions in.
std::string FormatConsoleVector(const Vector3& v);
bool ParseConsoleInt(std::string_view s, int& out);
bool ParseConsoleFloat(std::string_view s, float& out);

}  // namespace bf
