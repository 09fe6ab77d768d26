#pragma once

#include "ui/IPopup.h"

namespace bf {

class Button;
class Text;

// The market's popup: all the player's bricks for coins, eight bricks a coin, or, for a rewarded
// video, that times a multiplier that grows from 3 to 5 to 7 while the player keeps coming back.
// During the tutorial the video sale is free and the plain sale is off.
class MarketPopupUI : public IPopup {
 public:
  static constexpr float kBricksToCoins = 0.125f;  // eight bricks a coin
  static constexpr int kMinBricks = 8;             // fewer buy nothing
  static constexpr float kMultiplierStep = 15.0f;
  static constexpr int kStartMultiplier = 3;
  static constexpr float kTutorialAlpha = 0.6f;
  static constexpr const char* kPlacement = "extra_coin_market";

  Ref<Button> adBuyButton;
  Ref<Button> fullBuyButton;
  Ref<Text> rockAdText;
  Ref<Text> coinAdText;
  Ref<Text> rockFullText;
  Ref<Text> coinFullText;
  Ref<Text> multiplierText;
  Ref<GameObject> tutorialHand;
  // The video mark on the video sale button, hidden while the tutorial makes that sale free.
  Ref<GameObject> videoIcon;
  int fullCoinVal = 0;
  int adCoinVal = 0;
  int adMultplier = kStartMultiplier;  // 3, 5 or 7; every level load starts at 3
  bool isRunning = false;              // a multiplier step is pending

  // The next multiplier: 3 gives 5, 5 gives 7, 7 stays.
  static int NextMultiplier(int m);

  void UpdateInfo();
  void OnFullBuyPressed();
  void OnAdBuyPressed();
  void ReadyTutorial(bool enable);
  void OnPopupOpen() override;
  void OnSawVideoAd() override { GiveAdReward(); }
  // The reward is paid in OnSawVideoAd.
  void DoUpgrade(int /*index*/) override {}

 private:
  void StartMultiplierStep();
  void Sell(int coins);
  void GiveAdReward();
};

}  // namespace bf
