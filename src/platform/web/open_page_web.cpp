#include "platform/web/open_page_web.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include "platform/base/log.h"
#include "platform/services/device.h"

// The EM_JS bodies are JavaScript, which clang-format would mangle.
// clang-format off
// 1 opened, 0 blocked (kept for the next tap).
EM_JS(int, bf_open_tab, (const char* address), {
  const url = UTF8ToString(address);
  let tab = null;
  try {
    tab = window.open(url, "_blank");
  } catch (e) {
  }
  if (tab) {
    tab.opener = null;  // the new page gets no handle on this one
    return 1;
  }
  Module["bfPendingPage"] = url;
  return 0;
});
// clang-format on

namespace bf {

bool OpenPageWeb(const std::string& address) {
  if (!IsOpenablePageAddress(address)) {
    Log("refused to open " + PrintableAddress(address));
    return false;
  }
  if (bf_open_tab(address.c_str()) == 0) Log("page: " + address + " opens at the next tap (the browser wants a tap)");
  return true;
}

}  // namespace bf
