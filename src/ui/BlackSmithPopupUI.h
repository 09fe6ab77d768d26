#pragma once

#include "ui/IPopup.h"

namespace bf {

class Text;
class UIGroup;

// The blacksmith's popup: two tracks for coins, weapon damage (12, then 6 more per level) and
// armour (10, then 4 more per level), each closing on its own at its last level. The camera
// closes in while it is open; during the tutorial a hand points at it.
class BlackSmithPopupUI : public IPopup {
 public:
  static constexpr const char* kDamagePlacement = "damage_level_up";
  static constexpr const char* kArmorPlacement = "armor_level_up";
  static constexpr int kDamage = 0;
  static constexpr int kArmor = 1;

  Ref<Text> damageLevelText;
  Ref<Text> damagePrice;
  Ref<UIGroup> damageHolder;
  Ref<GameObject> adUpgradeDamage;
  Ref<Text> armorLevelText;
  Ref<Text> armorPrice;
  Ref<UIGroup> armorHolder;
  Ref<GameObject> adUpgradeArmor;
  Ref<GameObject> tutorialHand;

  static int DamagePrice(int level) { return 6 * level + 12; }
  static int ArmorPrice(int level) { return 4 * level + 10; }

  void SetInfo();
  void OnDamageLevelUpPressed();
  void OnArmorLevelUpPressed();
  void ReadyTutorial(bool enable);
  void OnPopupOpen() override;
  void OnPopupClose() override;
  // 0 raises the damage level, 1 the armour level; anything else changes nothing.
  void DoUpgrade(int index) override;
};

}  // namespace bf
