// Opens a page on the desktop with xdg-open, started directly (no shell) with the address as its
// one argument. The address is checked again here, so this launcher is safe on its own.
#pragma once

#include <string>

namespace bf {

// False when the address is refused, xdg-open cannot be started, or it was not found on PATH.
bool OpenPageNative(const std::string& address);

}  // namespace bf
