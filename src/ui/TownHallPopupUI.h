#pragma once

#include "ui/IPopup.h"

namespace bf {

class Text;
class UIGroup;
class UpgradeAd;

// The town hall's popup: the next town-hall level for bricks (500, then 250 more per level), or a
// rewarded video when the bricks are short.
class TownHallPopupUI : public IPopup {
 public:
  static constexpr const char* kPlacement = "townhall_level_up";

  Ref<Text> levelText;
  Ref<Text> priceText;
  Ref<UIGroup> levelUpHolder;
  Ref<UpgradeAd> adUpgrade;

  static int Price(int level);

  void SetInfo();
  void OnButtonPressed();
  void OnPopupOpen() override { SetInfo(); }
  void OnSawVideoAd() override {}
  void DoUpgrade(int index) override;
};

}  // namespace bf
