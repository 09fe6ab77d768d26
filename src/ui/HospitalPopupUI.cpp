/*
 * Sells health levels and a full heal for coins, with level and coins kept in PPController.
 * SetInfo redraws both offers and runs on opening and after each purchase. The level goes through
 * UpgradeTrack::Press and DoUpgrade, while the heal is paid for and announced directly in
 * OnHealPressed.
 */
#include "ui/HospitalPopupUI.h"

#include "core/ALife.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "platform/scene/registry.h"
#include "platform/ui/group.h"
#include "ui/UpgradeTrack.h"

namespace bf {

BF_REGISTER_COMPONENT(HospitalPopupUI) {
  r.Base<IPopup>();
  r.Field("levelPriceText", &HospitalPopupUI::levelPriceText);
  r.Field("levelUpText", &HospitalPopupUI::levelUpText);
  r.Field("levelUpHolder", &HospitalPopupUI::levelUpHolder);
  r.Field("adUpgrade", &HospitalPopupUI::adUpgrade);
  r.Field("healHolder", &HospitalPopupUI::healHolder);
  r.Field("healPriceText", &HospitalPopupUI::healPriceText);
  r.Message("OnLevelUpPressed", &HospitalPopupUI::OnLevelUpPressed);
  r.Message("OnHealPressed", &HospitalPopupUI::OnHealPressed);
  r.Callable("OnLevelUpPressed", &HospitalPopupUI::OnLevelUpPressed);
  r.Callable("OnHealPressed", &HospitalPopupUI::OnHealPressed);
}

void HospitalPopupUI::OnPopupOpen() {
  ZoomInWhenStill();
  SetInfo();
}

void HospitalPopupUI::OnPopupClose() { ZoomBackOut(); }

void HospitalPopupUI::SetInfo() {
  const int coins = PPController::GetItem(PPKeys::Coin);
  if (UIGroup* heal = healHolder.get()) {
    const ALife* life = DataManager::Instance ? DataManager::Instance->playerLife.get() : nullptr;
    // Without a player the character counts as unhurt, so the heal stays off. At 80 of 100 health
    // it is offered with 10 coins but not with 9.
    const bool hurt = life && life->health < static_cast<float>(life->maxHealth);
    heal->interactable = hurt && coins >= kHealPrice;
  }
  const int level = PPController::GetItem(PPKeys::PlayerHealthLevel);
  // At level 2 the next level costs 5 * 2 + 15 = 25.
  const int price = Price(level);
  UpgradeTrack::Show(levelUpText.get(), levelPriceText.get(), levelUpHolder.get(), adUpgrade.get(), level, coins, price,
                     std::to_string(price));
}

void HospitalPopupUI::OnLevelUpPressed() {
  // There is a single track here, so the index is a plain 0 that DoUpgrade ignores.
  UpgradeTrack::Press(*this, PPKeys::Coin, Price(PPController::GetItem(PPKeys::PlayerHealthLevel)), 0, kPlacement);
}

void HospitalPopupUI::OnHealPressed() {
  world()->feedback().PlaySound(Sound::Upgrade);
  // The heal has no video alternative: without the coins nothing is healed.
  if (PPController::GetItem(PPKeys::Coin) >= kHealPrice) {
    // The coins go before the event and the redraw: with 14 coins, 4 are left, and SetInfo then
    // switches the heal off.
    PPController::RemoveItem(PPKeys::Coin, kHealPrice);
    EventsController::RaisePlayerHealEvent();
  }
  SetInfo();
}

void HospitalPopupUI::DoUpgrade(int /*index*/) {
  world()->feedback().PlaySound(Sound::Upgrade);
  // The price isn't charged here, since a watched video reaches this method too. Raising the level
  // first lets listeners and SetInfo read the new one: going from level 0 to 1 moves the price
  // from 15 to 20.
  PPController::AddItem(PPKeys::PlayerHealthLevel, 1);
  EventsController::RaisePlayerLevelUpEvent();
  SetInfo();
}

}  // namespace bf
