#pragma once

#include "core/PPKeys.h"
#include "ui/IPopup.h"

namespace bf {

class Text;
class UIGroup;

// A watch tower's popup: the tower's next level for coins (30, then 10 more per level). Each of the
// two towers has its own popup and level.
class WatchTowerPopupUI : public IPopup {
 public:
  static constexpr const char* kPlacement = "watchtower_level_up";

  Ref<Text> levelText;
  Ref<Text> priceText;
  Ref<UIGroup> levelUpHolder;
  Ref<GameObject> adUpgrade;
  BaseType baseType = BaseType::WatchTower;
  PPKeys levelKey = PPKeys::TowerOneLevel;  // from baseType at creation

  static int Price(int level) { return 10 * level + 30; }
  // TowerOneLevel for the first tower, TowerTwoLevel for anything else.
  static PPKeys LevelKeyFor(BaseType type);

  void SetInfo();
  void OnButtonPressed();
  void OnPopupOpen() override { SetInfo(); }
  void DoUpgrade(int index) override;

  void Awake() override;
};

}  // namespace bf
