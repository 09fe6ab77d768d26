#pragma once

#include "ui/IPopup.h"

namespace bf {

class Text;
class UIGroup;

// The hospital's popup: the next health level for coins (15, then 5 more per level), and a full
// heal for 10 coins while the character is hurt. The camera closes in while it is open.
class HospitalPopupUI : public IPopup {
 public:
  static constexpr const char* kPlacement = "health_level_up";
  static constexpr int kHealPrice = 10;

  Ref<Text> levelPriceText;
  Ref<Text> levelUpText;
  Ref<UIGroup> levelUpHolder;
  Ref<GameObject> adUpgrade;
  Ref<UIGroup> healHolder;
  Ref<Text> healPriceText;  // the designer's text; never written

  static int Price(int level) { return 5 * level + 15; }

  void SetInfo();
  void OnLevelUpPressed();
  void OnHealPressed();
  void OnPopupOpen() override;
  void OnPopupClose() override;
  void DoUpgrade(int index) override;
};

}  // namespace bf
