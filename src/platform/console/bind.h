// Typed console arguments: the parameters of the function a command calls say how its words are
// read, so no command counts or parses words itself and every command words its faults alike.
//
//   int, float, bool (0, 1, true, false), std::string, std::string_view, Vector3 (X,Y,Z as one word);
//   std::optional<T> parameters at the end may be left out.
//
// Layers above add types by specialising ConsoleWord (the scene layer reads enumerations by name
// and objects by path). A reader that needs more than the word, such as a world to look paths up
// in, takes a context before the error; the binder hands it the context its caller gave.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/math.h"
#include "platform/console/console.h"

namespace bf {

// static bool Read(const std::string& word, T& out, [Context& context,] std::string& error);
// On a word that does not fit, error is the line the console prints.
template <class T, class Enable = void>
struct ConsoleWord;

template <>
struct ConsoleWord<int> {
  static bool Read(const std::string& word, int& out, std::string& error);
};
template <>
struct ConsoleWord<float> {
  static bool Read(const std::string& word, float& out, std::string& error);
};
template <>
struct ConsoleWord<bool> {
  static bool Read(const std::string& word, bool& out, std::string& error);
};
template <>
struct ConsoleWord<std::string> {
  static bool Read(const std::string& word, std::string& out, std::string&) {
    out = word;
    return true;
  }
};
// Views into the words, which outlive the call they are bound for.
template <>
struct ConsoleWord<std::string_view> {
  static bool Read(const std::string& word, std::string_view& out, std::string&) {
    out = word;
    return true;
  }
};
template <>
struct ConsoleWord<Vector3> {
  static bool Read(const std::string& word, Vector3& out, std::string& error);
};

// A caller with nothing to offer a reader beyond the words.
struct NoConsoleContext {};

// "expected 1 argument, got 0", "expected 1 to 2 arguments, got 3".
std::string ConsoleArityError(size_t least, size_t most, size_t got);

// Words with texts in double quotes (JSON escapes) kept as one word each, for texts with spaces.
bool SplitQuotedWords(const std::string& text, std::vector<std::string>& out, std::string& error);

namespace console_bind {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T, class Context>
bool ReadWord(const std::string& word, T& out, Context& context, std::string& error) {
  if constexpr (IsOptional<T>::value) {
    typename T::value_type value{};
    if (!ReadWord(word, value, context, error)) return false;
    out = std::move(value);
    return true;
  } else if constexpr (requires { ConsoleWord<T>::Read(word, out, context, error); }) {
    return ConsoleWord<T>::Read(word, out, context, error);
  } else {
    static_assert(
        requires { ConsoleWord<T>::Read(word, out, error); },
        "no console reader for this parameter type (specialise ConsoleWord)");
    return ConsoleWord<T>::Read(word, out, error);
  }
}

template <class... A>
constexpr size_t RequiredCount() {
  constexpr bool optional[] = {IsOptional<A>::value..., false};
  size_t n = 0;
  while (n < sizeof...(A) && !optional[n]) ++n;
  for (size_t i = n; i < sizeof...(A); ++i)
    if (!optional[i]) return static_cast<size_t>(-1);  // an optional before a required one
  return n;
}

}  // namespace console_bind

// Reads one word into each value, in order. False with the console's line in error when the word
// count or a word does not fit; values already read are then left as read.
template <class... A, class Context>
bool BindConsoleWords(const std::vector<std::string>& words, std::tuple<A...>& values, Context& context,
                      std::string& error) {
  constexpr size_t least = console_bind::RequiredCount<A...>();
  static_assert(least != static_cast<size_t>(-1), "only the last parameters may be std::optional");
  if (words.size() < least || words.size() > sizeof...(A)) {
    error = ConsoleArityError(least, sizeof...(A), words.size());
    return false;
  }
  bool ok = true;
  size_t i = 0;
  auto one = [&](auto& value) {
    if (ok && i < words.size()) ok = console_bind::ReadWord(words[i], value, context, error);
    ++i;
  };
  std::apply([&](auto&... v) { (one(v), ...); }, values);
  return ok;
}

// What a bound function returns, as the console's reply: numbers and vectors as the console prints
// them, booleans as 0 or 1, texts as they are; a result is passed through.
inline ConsoleResult ConsoleReply(ConsoleResult r) { return r; }
inline ConsoleResult ConsoleReply(const std::string& text) { return ConsoleResult::Ok(text); }
inline ConsoleResult ConsoleReply(const char* text) { return ConsoleResult::Ok(text); }  // not a bool
inline ConsoleResult ConsoleReply(int v) { return ConsoleResult::Ok(std::to_string(v)); }
inline ConsoleResult ConsoleReply(float v) { return ConsoleResult::Ok(FormatConsoleFloat(v)); }
inline ConsoleResult ConsoleReply(bool v) { return ConsoleResult::Ok(v ? "1" : "0"); }
inline ConsoleResult ConsoleReply(const Vector3& v) { return ConsoleResult::Ok(FormatConsoleVector(v)); }

// Binds words to the parameters A... and calls fn with them; its return value is the reply, "ok"
// when it returns nothing.
template <class... A, class F, class Context>
ConsoleResult CallWithConsoleWords(const std::vector<std::string>& words, Context& context, F&& fn) {
  std::tuple<std::decay_t<A>...> values;
  std::string error;
  if (!BindConsoleWords(words, values, context, error)) return ConsoleResult::Error(error);
  if constexpr (std::is_void_v<decltype(std::apply(fn, values))>) {
    std::apply(fn, values);
    return ConsoleResult::Ok("ok");
  } else {
    return ConsoleReply(std::apply(fn, values));
  }
}

}  // namespace bf
