// What the game asks of the device: open a page, the local date and time, network reachability and
// the application id. `LocalDevice` serves all of them; how a page is actually opened is a
// launcher the front end hands in (native: xdg-open, web: a new tab, tests: a recorder).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace bf {

// A local calendar date and time.
struct DateTime {
  int year = 1;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  bool operator==(const DateTime&) const = default;

  // The earliest date the game stores: 1 January of year 1, midnight.
  static constexpr DateTime Min() { return {}; }
  // Seconds since 1 January 1970, midnight, counted on the local calendar (no zone, no DST).
  double ToSeconds() const;
  static DateTime FromSeconds(double seconds);
  // "2024-03-07T09:05:03.000"
  std::string ToIso() const;
  // The same text, appended to out (no allocation once out has the room).
  void AppendIso(std::string& out) const;
};

// Seconds from `from` to `to` (negative when `to` is earlier).
double SecondsBetween(const DateTime& from, const DateTime& to);

// The system clock's local date and time.
DateTime SystemLocalNow();

enum class NetworkReachability { NotReachable, ViaCarrierData, ViaLocalAreaNetwork };

// Whether an address may be opened: http://, https:// or market:// followed by a host, at most
// 2048 characters, printable ASCII only, none of space, quotes, angle brackets, backslash, braces,
// caret, backtick or bar. Anything else is refused, so an address can never smuggle in an option,
// a second argument or another scheme.
bool IsOpenablePageAddress(std::string_view address);

// The address made safe for a log line: control and non-ASCII bytes are shown as \xNN.
std::string PrintableAddress(std::string_view address);

class Device {
 public:
  virtual ~Device() = default;
  // Opens the address in the browser or store. Refused addresses are logged
  // ("refused to open ...") and never reach the launcher. True when the page was handed on.
  virtual bool OpenPage(std::string_view address) = 0;
  virtual DateTime Now() const = 0;
  virtual NetworkReachability Reachability() const = 0;
  bool IsReachable() const { return Reachability() != NetworkReachability::NotReachable; }
  virtual std::string ApplicationId() const = 0;
};

// Hands a checked address to whatever opens it; false when that failed.
using PageLauncher = std::function<bool(const std::string& address)>;

class LocalDevice : public Device {
 public:
  explicit LocalDevice(std::string applicationId, PageLauncher launcher = {});

  bool OpenPage(std::string_view address) override;
  DateTime Now() const override;
  NetworkReachability Reachability() const override { return reachability_; }
  std::string ApplicationId() const override { return applicationId_; }

  void SetLauncher(PageLauncher launcher) { launcher_ = std::move(launcher); }
  void SetReachability(NetworkReachability r) { reachability_ = r; }

  // A fake clock for tests and replays: once set, Now() is that moment plus what was advanced.
  void SetFixedNow(const DateTime& now);
  void AdvanceClock(double seconds);
  void UseSystemClock() { fixed_ = false; }

 private:
  std::string applicationId_;
  PageLauncher launcher_;
  NetworkReachability reachability_ = NetworkReachability::ViaLocalAreaNetwork;
  bool fixed_ = false;
  double fixedSeconds_ = 0;
};

}  // namespace bf
