#pragma once

namespace bf {

// The level-end coin reward. So far only the state others read exists: the popup is not built
// yet, nothing opens it, and so the flags stay clear in the game.
struct RewardCoinPopup {
  // Set while the popup is open in this level. The battle director then leaves the countdown after
  // a homecoming to the popup's close.
  static inline bool HasShownReward = false;
  // Set when the reward's close asks for the rate prompt at the next homecoming.
  static inline bool ShowRate = false;
};

}  // namespace bf
