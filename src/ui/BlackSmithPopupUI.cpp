/*
 * Sells weapon damage and armour levels, both kept in PPController rather than in the popup.
 * SetInfo draws the two tracks from the stored levels and coins. A button press hands the current
 * price and a track number to UpgradeTrack::Press, and DoUpgrade uses that number to raise one
 * level, announce it and redraw.
 */
#include "ui/BlackSmithPopupUI.h"

#include "core/EventsController.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "platform/scene/registry.h"
#include "ui/UpgradeTrack.h"

namespace bf {

BF_REGISTER_COMPONENT(BlackSmithPopupUI) {
  r.Base<IPopup>();
  r.Field("damageLevelText", &BlackSmithPopupUI::damageLevelText);
  r.Field("damagePrice", &BlackSmithPopupUI::damagePrice);
  r.Field("damageHolder", &BlackSmithPopupUI::damageHolder);
  r.Field("adUpgradeDamage", &BlackSmithPopupUI::adUpgradeDamage);
  r.Field("armorLevelText", &BlackSmithPopupUI::armorLevelText);
  r.Field("armorPrice", &BlackSmithPopupUI::armorPrice);
  r.Field("armorHolder", &BlackSmithPopupUI::armorHolder);
  r.Field("adUpgradeArmor", &BlackSmithPopupUI::adUpgradeArmor);
  r.Field("tutorialHand", &BlackSmithPopupUI::tutorialHand);
  r.Message("OnDamageLevelUpPressed", &BlackSmithPopupUI::OnDamageLevelUpPressed);
  r.Message("OnArmorLevelUpPressed", &BlackSmithPopupUI::OnArmorLevelUpPressed);
  r.Callable("OnDamageLevelUpPressed", &BlackSmithPopupUI::OnDamageLevelUpPressed);
  r.Callable("OnArmorLevelUpPressed", &BlackSmithPopupUI::OnArmorLevelUpPressed);
  r.Callable("ReadyTutorial", &BlackSmithPopupUI::ReadyTutorial);
}

void BlackSmithPopupUI::OnPopupOpen() {
  ZoomInWhenStill();
  SetInfo();
}

// IPopup calls this once the shrink tween has finished, so the camera pulls back after the popup
// is gone.
void BlackSmithPopupUI::OnPopupClose() { ZoomBackOut(); }

// Each price comes from the level already reached: at level 3 the next damage level costs 6 * 3 +
// 12 = 30 and the next armour level 4 * 3 + 10 = 22.
void BlackSmithPopupUI::SetInfo() {
  const int coins = PPController::GetItem(PPKeys::Coin);
  const int damage = PPController::GetItem(PPKeys::DamageLevel);
  const int armor = PPController::GetItem(PPKeys::ArmorLevel);
  UpgradeTrack::Show(damageLevelText.get(), damagePrice.get(), damageHolder.get(), adUpgradeDamage.get(), damage, coins,
                     DamagePrice(damage), std::to_string(DamagePrice(damage)));
  UpgradeTrack::Show(armorLevelText.get(), armorPrice.get(), armorHolder.get(), adUpgradeArmor.get(), armor, coins,
                     ArmorPrice(armor), std::to_string(ArmorPrice(armor)));
}

void BlackSmithPopupUI::OnDamageLevelUpPressed() {
  // The price is worked out afresh from the stored level, not read back from the label.
  UpgradeTrack::Press(*this, PPKeys::Coin, DamagePrice(PPController::GetItem(PPKeys::DamageLevel)), kDamage,
                      kDamagePlacement);
}

void BlackSmithPopupUI::OnArmorLevelUpPressed() {
  UpgradeTrack::Press(*this, PPKeys::Coin, ArmorPrice(PPController::GetItem(PPKeys::ArmorLevel)), kArmor,
                      kArmorPlacement);
}

void BlackSmithPopupUI::DoUpgrade(int index) {
  // An unknown track leaves before the sound, so it has no effect at all. No coins are taken in
  // this method, because a watched video also ends here through VideoCompleted.
  if (index != kDamage && index != kArmor) return;
  world()->feedback().PlaySound(Sound::Upgrade);
  if (index == kDamage) {
    // The level is stored before the event goes out, so a listener that reads it gets the new
    // value.
    PPController::AddItem(PPKeys::DamageLevel, 1);
    EventsController::RaiseDamageLevelUpEvent();
  } else {
    PPController::AddItem(PPKeys::ArmorLevel, 1);
    EventsController::RaiseArmorLevelUpEvent();
  }
  SetInfo();
}

void BlackSmithPopupUI::ReadyTutorial(bool enable) {
  if (GameObject* hand = tutorialHand.get()) hand->SetActive(enable);
}

}  // namespace bf
