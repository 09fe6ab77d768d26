// Opens a page in a new tab. The address is checked again here (http, https and market
// addresses only), so this launcher is safe on its own. Browsers let a page open a tab only
// while it handles a tap or a click: an address asked for at another moment waits for the next
// tap on the page (index.html opens it there).
#pragma once

#include <string>

namespace bf {

// False when the address is refused; true when it was opened or is waiting for the next tap.
bool OpenPageWeb(const std::string& address);

}  // namespace bf
