#pragma once

#include <string>

#include "ui/IPopup.h"

namespace bf {

class Text;
class UpgradeAd;

// The level-end coin reward, opened by the win chest: the level's coins, or a rewarded video for
// them times a multiplier that rises with every decline (3, 5, 7) and drops back to 3 after a
// video. One of the two exclusive popups: while it is up nothing else opens, and no other popup's
// close-others call closes it.
class RewardCoinPopup : public IPopup {
 public:
  static constexpr const char* kPlacement = "coin_video";
  static constexpr float kTakeScreenDelay = 0.5f;
  static constexpr float kClaimShowDelay = 0.3f;
  static constexpr float kNoThanksShowDelay = 2.0f;
  static constexpr float kDeclinePayDelay = 0.4f;
  static constexpr float kVideoPayDelay = 0.5f;
  static constexpr float kRatePromptDelay = 2.0f;
  static constexpr float kCountdownDelay = 2.0f;
  static constexpr float kAttackIn = 60.0f;
  // A video closed without its reward hands the controls back this long after it hid (real time),
  // so a reward the network reports just after the close still counts.
  static constexpr float kVideoClosedGrace = 0.25f;
  static constexpr int kFirstMultiplier = 3;

  // The multiplier offered now: 3, 5 or 7, and 1 between a taken video and the close.
  static inline int CoinMultiplier = kFirstMultiplier;
  // Set while the popup is open in this level. The battle director then leaves the countdown after
  // a homecoming to the popup's close.
  static inline bool HasShownReward = false;
  // Set when the reward closed away from home: the manager offers the rate prompt on arrival.
  static inline bool ShowRate = false;

  Ref<UpgradeAd> upgradeAd;  // the claim button
  Ref<Text> earned;
  Ref<Text> toEarn;
  Ref<Text> noThanks;  // the decline control
  int moneyEarnedInLevel = 0;
  bool reachedHome = false;

  // 1 -> 3, 3 -> 5, 5 -> 7; anything else stays.
  static int NextMultiplier(int multiplier);
  // The stored multiplier for this level; 2 or less (never stored, or left at 1 by a video) is 3.
  static int StoredMultiplier();

  void HomeReach();
  void ShowRewardCoinPopup();
  void UpdateInfo();
  void SaveMultiplier();
  void OnTakeRewardPressed();
  void OnNoThanksPressed();

  void OnPopupOpen() override;
  void OnPopupClose() override;
  void OnCloseForOtherPopup() override {}
  void DoUpgrade(int index) override;
  // The claim, from this popup's button or the claim button's own handler: the controls go off
  // while the video plays and come back whenever the claim ends without the reward.
  void UpgradeWithVideo(int index, const std::string& adPlacement) override;
  void OnVideoNotWatched() override;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void VideoHidden();
  void ControlsBack();
  bool awaitingVideo_ = false;
};

}  // namespace bf
