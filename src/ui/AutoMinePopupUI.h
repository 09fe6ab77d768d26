#pragma once

#include "ui/IPopup.h"

namespace bf {

class Text;
class UIGroup;

// The auto miner's popup: the miner's next level for coins (48, then 8 more per level), with the
// capacity and the bricks a minute the popup shows for the level and what a level adds.
class AutoMinePopupUI : public IPopup {
 public:
  static constexpr const char* kPlacement = "mine_level_up";
  // The popup's own display values; the miner itself holds and makes more.
  static constexpr int kCapacityBase = 160;
  static constexpr int kCapacityStep = 10;
  static constexpr int kPerMinBase = 115;
  static constexpr int kPerMinStep = 15;

  Ref<Text> levelText;
  Ref<Text> priceText;
  Ref<UIGroup> levelUpHolder;
  Ref<GameObject> adUpgrade;
  Ref<Text> capacityText;
  Ref<Text> capacityAddText;
  Ref<Text> perMinText;
  Ref<Text> perMinAddText;

  static int Price(int level) { return 8 * level + 48; }

  void SetInfo();
  void OnButtonPressed();
  void OnPopupOpen() override { SetInfo(); }
  void DoUpgrade(int index) override;
};

}  // namespace bf
