#pragma once

// Parsing JSON text without exceptions (the web build has none) while keeping the parser's own
// account of a syntax error, which the DOM parse drops.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace bf {

struct JsonSyntaxError {
  // The library's text without its "[json.exception...] " tag, e.g. "parse error at line 2,
  // column 5: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal".
  // Empty when the parser gave no reason.
  std::string message;
  // Byte offset the parser reported the error at.
  std::size_t position = 0;
};

// Parses text into out. On a syntax error returns false, leaves out discarded and fills error.
// allowComments lets /* */ and // comments through.
bool ParseJsonText(std::string_view text, nlohmann::json& out, JsonSyntaxError& error, bool allowComments = false);
bool ParseJsonText(std::string_view text, nlohmann::ordered_json& out, JsonSyntaxError& error,
                   bool allowComments = false);

}  // namespace bf
