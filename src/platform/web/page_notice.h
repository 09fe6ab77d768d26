// The page's notice line: one line of text over the game, for what the player must know but the
// game cannot show itself (saving stopped, no sound). The page (apps/web/index.html) draws it;
// without that page the line goes to the browser's console. Each line also goes to the log.
#pragma once

#include <string_view>

namespace bf {

void ShowPageNotice(std::string_view line);

}  // namespace bf
