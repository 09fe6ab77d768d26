/*
 * Implements delayed calls and compact number text. Wait hands the world a small routine that
 * sleeps once and then runs the callback. FormatNumber picks a unit and precision by size, then
 * leaves the digits to RoundDecimal, or to Grouped for small and negative numbers; both take their
 * separators from the one shared Culture object.
 */
#include "core/Helper.h"

#include <cmath>
#include <cstdio>

namespace bf {

RoutineHandle Helper::Wait(Component* host, float delay, std::function<void()> callback, bool ignoreTimescale) {
  if (!host || !host->world()) return {};
  // The routine is called once per step and keeps this flag in its own mutable copy: the first
  // call returns the wait, the second runs the callback and ends.
  bool waited = false;
  return host->world()->StartRoutine(host, [delay, ignoreTimescale, waited, cb = std::move(callback)]() mutable {
    if (!waited) {
      waited = true;
      return ignoreTimescale ? bf::Wait::RealSeconds(delay) : bf::Wait::Seconds(delay);
    }
    cb();
    return bf::Wait::Done();
  });
}

NumberCulture& Helper::Culture() {
  static NumberCulture culture;
  return culture;
}

namespace {

// Rounds a non-negative value to `decimals` places, half away from zero, on its 15-digit decimal
// form (so 1.15 rounds to 1.2 as written, not as the nearest double), and drops trailing zeros.
std::string RoundDecimal(double v, int decimals, const std::string& point) {
  // For 1.15 at one place: the text is "1.1500", the kept digits are "11", and the next digit, 5,
  // rounds them up to "12", giving "1.2".
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  double shortest = std::strtod(buf, nullptr);
  // Work in integer units of the last kept place.
  std::snprintf(buf, sizeof buf, "%.*f", decimals + 3, shortest);
  std::string s = buf;  // e.g. "12.3450000"
  size_t dot = s.find('.');
  std::string whole = s.substr(0, dot);
  std::string frac = s.substr(dot + 1);
  std::string kept = whole + frac.substr(0, static_cast<size_t>(decimals));
  bool roundUp = frac[static_cast<size_t>(decimals)] >= '5';
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0) {
      if (kept[static_cast<size_t>(i)] == '9') {
        kept[static_cast<size_t>(i)] = '0';
        --i;
      } else {
        ++kept[static_cast<size_t>(i)];
        break;
      }
    }
    // The carry ran through nothing but nines, so the number gains a digit: 9.96 at one place goes
    // from "99" to "100" and prints as "10".
    if (i < 0) kept.insert(kept.begin(), '1');
  }
  // kept holds the digits with the last `decimals` of them after the point.
  const size_t intDigits = kept.size() - static_cast<size_t>(decimals);
  size_t fracEnd = kept.size();
  while (fracEnd > intDigits && kept[fracEnd - 1] == '0') --fracEnd;
  std::string out;
  out.reserve(kept.size() + point.size() + 1);
  if (intDigits == 0) out.push_back('0');
  for (size_t i = 0; i < intDigits; ++i) out.push_back(kept[i]);
  if (fracEnd > intDigits) {
    out.append(point);
    for (size_t i = intDigits; i < fracEnd; ++i) out.push_back(kept[i]);
  }
  return out;
}

std::string Grouped(long long num, const std::string& group) {
  bool negative = num < 0;
  // Negating in unsigned arithmetic keeps the most negative long long, which has no positive
  // counterpart, from overflowing.
  unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(num) : static_cast<unsigned long long>(num);
  std::string digits = std::to_string(u);
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[static_cast<size_t>(i)];
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out += group;
  }
  return negative ? "-" + out : out;
}

}  // namespace

std::string Helper::FormatNumber(long long num) {
  const NumberCulture& c = Culture();
  const double d = static_cast<double>(num);
  // Tested from the largest down, so the first match wins. Negative numbers fail each test and
  // reach Grouped, which keeps RoundDecimal's input non-negative.
  if (num >= 100000000) return RoundDecimal(d / 1000000.0, 1, c.decimalSeparator) + "M";
  if (num >= 1000000) return RoundDecimal(d / 1000000.0, 2, c.decimalSeparator) + "M";
  if (num >= 100000) return RoundDecimal(d / 1000.0, 1, c.decimalSeparator) + "k";
  if (num >= 10000) return RoundDecimal(d / 1000.0, 2, c.decimalSeparator) + "k";
  if (num >= 1000) return RoundDecimal(d / 1000.0, 1, c.decimalSeparator) + "k";
  return Grouped(num, c.groupSeparator);
}

}  // namespace bf
