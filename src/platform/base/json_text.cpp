/*
 * Turns text into a JSON value and, when that fails, finds out why. Both public overloads share
 * one template, which parses with exceptions off and returns at once if a value came out, leaving
 * the caller's error object untouched. Otherwise the same text goes through a SAX handler that
 * accepts each value it meets, so the only thing it records is the parser's complaint.
 */
#include "platform/base/json_text.h"

#include <nlohmann/json.hpp>

namespace bf {

namespace {

// Ignores every value and keeps only the error; the message does not depend on the DOM type.
struct SyntaxErrorSax : nlohmann::json_sax<nlohmann::json> {
  JsonSyntaxError* error = nullptr;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string_view what = ex.what();
    // A message without "] " is kept whole.
    if (std::size_t tag = what.find("] "); tag != std::string_view::npos) what.remove_prefix(tag + 2);
    error->message = std::string(what);
    error->position = position;
    // False tells the parser to stop here.
    return false;
  }
};

template <typename J>
bool Parse(std::string_view text, J& out, JsonSyntaxError& error, bool allowComments) {
  out = J::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false, allowComments);
  // With exceptions off, a discarded value is the only sign of a syntax error.
  if (!out.is_discarded()) return true;
  // A second pass, only on failure, to learn why.
  error = JsonSyntaxError{};
  SyntaxErrorSax sax;
  sax.error = &error;
  // Strictness and comment handling match the first pass, so this one stops at the same error.
  nlohmann::json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json,
                            /*strict=*/true, allowComments);
  return false;
}

}  // namespace

bool ParseJsonText(std::string_view text, nlohmann::json& out, JsonSyntaxError& error, bool allowComments) {
  return Parse(text, out, error, allowComments);
}

bool ParseJsonText(std::string_view text, nlohmann::ordered_json& out, JsonSyntaxError& error, bool allowComments) {
  return Parse(text, out, error, allowComments);
}

}  // namespace bf
