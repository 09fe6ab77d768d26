#pragma once

namespace bf {

// The level-end coin reward. So far only the state others read exists: the popup is not built
// yet, nothing opens it, and so the flag stays clear in the game.
struct RewardCoinPopup {
  // Set while the popup is open in this level. The battle director then leaves the countdown after
  // a homecoming to the popup's close.
  static inline bool HasShownReward = false;
};

}  // namespace bf
