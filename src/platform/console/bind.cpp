/*
 * Turns single words into typed values and splits text into words that may be quoted. Each reader
 * returns false with a printable message in error when the word does not fit, and the number
 * readers rely on the console's own parsers, so bound and hand-parsed commands accept the same
 * numbers.
 */
#include "platform/console/bind.h"

#include <nlohmann/json.hpp>

namespace bf {

bool ConsoleWord<int>::Read(const std::string& word, int& out, std::string& error) {
  if (ParseConsoleInt(word, out)) return true;
  error = "'" + word + "' is not an integer";
  return false;
}

bool ConsoleWord<float>::Read(const std::string& word, float& out, std::string& error) {
  if (ParseConsoleFloat(word, out)) return true;
  error = "'" + word + "' is not a number";
  return false;
}

bool ConsoleWord<bool>::Read(const std::string& word, bool& out, std::string& error) {
  if (word == "1" || word == "true")
    out = true;
  else if (word == "0" || word == "false")
    out = false;
  else {
    error = "'" + word + "' is not a boolean (0, 1, true, false)";
    return false;
  }
  return true;
}

bool ConsoleWord<Vector3>::Read(const std::string& word, Vector3& out, std::string& error) {
  float f[3];
  size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    size_t comma = word.find(',', start);
    std::string part = word.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool last = k == 2;
    // A comma must follow the first two parts and not the third: "1,2" fails at the second part,
    // "1,2,3,4" at the third, and "1,,3" because an empty part is no number.
    if (!ParseConsoleFloat(part, f[k]) || (comma == std::string::npos) != last) {
      error = "'" + word + "' is not a position X,Y,Z";
      return false;
    }
    start = comma + 1;
  }
  out = {f[0], f[1], f[2]};
  return true;
}

std::string ConsoleArityError(size_t least, size_t most, size_t got) {
  std::string wanted = least == most ? std::to_string(least) : std::to_string(least) + " to " + std::to_string(most);
  // The plural follows the upper bound, so a single optional parameter gives "expected 0 to 1
  // argument, got 2".
  return "expected " + wanted + " argument" + (most == 1 ? "" : "s") + ", got " + std::to_string(got);
}

bool SplitQuotedWords(const std::string& text, std::vector<std::string>& out, std::string& error) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    if (text[i] == '"') {
      size_t j = i + 1;
      bool escaped = false;
      for (; j < text.size(); ++j) {
        // A backslash shields the next character, so an escaped quote does not end the text and an
        // escaped backslash does not shield the quote after it.
        if (escaped)
          escaped = false;
        else if (text[j] == '\\')
          escaped = true;
        else if (text[j] == '"')
          break;
      }
      if (j >= text.size()) {
        error = "a quoted text is not closed";
        return false;
      }
      // The slice keeps both quotes, making it a complete JSON string. With exceptions off, a bad
      // escape yields a discarded value, which fails the string test below.
      nlohmann::json parsed = nlohmann::json::parse(text.substr(i, j - i + 1), nullptr, false);
      if (!parsed.is_string()) {
        error = "bad quoted text";
        return false;
      }
      out.push_back(parsed.get<std::string>());
      i = j + 1;
    } else {
      size_t j = i;
      while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
      // A quote inside a bare word is an ordinary character: a"b stays one word.
      out.push_back(text.substr(i, j - i));
      i = j;
    }
  }
  return true;
}

}  // namespace bf
