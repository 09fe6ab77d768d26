#include "platform/web/page_notice.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <string>

#include "platform/base/log.h"

// The EM_JS bodies are JavaScript, which clang-format would mangle.
// clang-format off
EM_JS(void, bf_show_notice, (const char* line), {
  const text = UTF8ToString(line);
  if (typeof Module["bfShowNotice"] === "function")
    Module["bfShowNotice"](text);
  else
    console.warn(text);
});
// clang-format on

namespace bf {

void ShowPageNotice(std::string_view line) {
  Log(line);
  bf_show_notice(std::string(line).c_str());
}

}  // namespace bf
