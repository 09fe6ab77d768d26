/*
 * Converts calendar dates to seconds and back, checks page addresses, and builds the local device
 * from these parts. A date becomes a count of days since 1970 plus the time of day, so differences
 * and clock steps are plain arithmetic, and FromSeconds undoes the sum to the nearest millisecond.
 * OpenPage passes an address through the character, scheme and host checks before the launcher
 * sees it, and a refused one is logged in printable form. The device's clock is either the
 * system's or a stored number of seconds, and a single flag picks which one Now reads.
 */
#include "platform/services/device.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/base/log.h"

namespace bf {

namespace {

// Days since 1970-01-01 on the proleptic Gregorian calendar, and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, so the leap day is its last day and needs no special case: 29
  // February 2024 belongs to year 2023 here.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives (-1 - 399) / 400 = -1, not 0, and yoe stays within 0..399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Five months from March on take 153 days, which this formula spreads out: 1 March gives 0 and
  // 29 February gives 337 + 29 - 1 = 365.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days, and 719468 is the count at 1970-01-01: 4 * 146097 + 135080
  // - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term keeps the era's final day, doe
  // 146096, in year 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted with the March-based year before, so they get one year added
  // back.
  year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

bool IsHttpScheme(std::string_view scheme) {
  auto lowerEquals = [&](std::string_view want) {
    if (scheme.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
      char c = scheme[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != want[i]) return false;
    }
    return true;
  };
  return lowerEquals("http") || lowerEquals("https") || lowerEquals("market");
}

bool IsAllowedCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7F) return false;  // controls, space, DEL and every non-ASCII byte
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return false;
    default:
      return true;
  }
}

}  // namespace

double DateTime::ToSeconds() const {
  const long long days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second + millisecond / 1000.0;
}

DateTime DateTime::FromSeconds(double seconds) {
  // Rounding to the nearest millisecond hides binary fractions: 0.2899999 s becomes 290 ms, where
  // truncation would give 289.
  const long long ms = static_cast<long long>(std::floor(seconds * 1000.0 + 0.5));
  // Rounds down for times before 1970 too, which keeps rest within one day: -1 ms gives day -1 and
  // rest 86399999, that is 23:59:59.999 on 31 December 1969.
  long long days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  long long rest = ms - days * 86400000;
  DateTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600000);
  rest %= 3600000;
  t.minute = static_cast<int>(rest / 60000);
  rest %= 60000;
  t.second = static_cast<int>(rest / 1000);
  t.millisecond = static_cast<int>(rest % 1000);
  return t;
}

std::string DateTime::ToIso() const {
  std::string text;
  AppendIso(text);
  return text;
}

void DateTime::AppendIso(std::string& out) const {
  char text[96];
  const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", year, month, day, hour, minute,
                              second, millisecond);
  // snprintf returns the length the full text would have had, so the count is capped at what the
  // buffer really holds, without its terminator.
  if (n > 0) out.append(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

double SecondsBetween(const DateTime& from, const DateTime& to) { return to.ToSeconds() - from.ToSeconds(); }

DateTime SystemLocalNow() {
  using namespace std::chrono;
  const system_clock::time_point now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  const long long ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  // The game has one thread, so the shared buffer of localtime is safe here.
  const std::tm* tm = std::localtime(&t);
  if (tm == nullptr) return DateTime::FromSeconds(static_cast<double>(t));
  DateTime d;
  d.year = tm->tm_year + 1900;
  d.month = tm->tm_mon + 1;
  d.day = tm->tm_mday;
  d.hour = tm->tm_hour;
  d.minute = tm->tm_min;
  d.second = tm->tm_sec > 59 ? 59 : tm->tm_sec;  // a leap second reads as :59
  d.millisecond = static_cast<int>(ms < 0 ? 0 : ms);
  return d;
}

bool IsOpenablePageAddress(std::string_view address) {
  if (address.empty() || address.size() > 2048) return false;
  for (char c : address) {
    if (!IsAllowedCharacter(c)) return false;
  }
  // The scheme is everything before the first colon, and "//" must follow that colon.
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || !IsHttpScheme(address.substr(0, colon))) return false;
  if (address.substr(colon, 3) != "://") return false;
  const std::string_view rest = address.substr(colon + 3);
  const std::size_t hostEnd = rest.find_first_of("/?#");
  const std::string_view host = rest.substr(0, hostEnd);
  return !host.empty();
}

std::string PrintableAddress(std::string_view address) {
  std::string out;
  out.reserve(address.size());
  for (char c : address) {
    // Where char is signed, a byte such as 0xC3 is negative and would print as FFFFFFC3; the cast
    // keeps it to two digits.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

LocalDevice::LocalDevice(std::string applicationId, PageLauncher launcher)
    : applicationId_(std::move(applicationId)), launcher_(std::move(launcher)) {}

bool LocalDevice::OpenPage(std::string_view address) {
  if (!IsOpenablePageAddress(address)) {
    Log("refused to open \"" + PrintableAddress(address) + "\"");
    return false;
  }
  if (!launcher_) {
    Log("open page: nothing can open pages here; not opened: " + std::string(address));
    return false;
  }
  return launcher_(std::string(address));
}

DateTime LocalDevice::Now() const { return fixed_ ? DateTime::FromSeconds(fixedSeconds_) : SystemLocalNow(); }

void LocalDevice::SetFixedNow(const DateTime& now) {
  fixed_ = true;
  fixedSeconds_ = now.ToSeconds();
}

// The first call without a fixed time freezes the clock at the current moment. From then on it
// moves only by these steps, until SetFixedNow or UseSystemClock is called.
void LocalDevice::AdvanceClock(double seconds) {
  if (!fixed_) SetFixedNow(SystemLocalNow());
  fixedSeconds_ += seconds;
}

}  // namespace bf
