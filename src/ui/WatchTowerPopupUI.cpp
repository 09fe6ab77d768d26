/*
 * Shows one watch tower's level and price, and sells its next level for coins. The display and the
 * press both read the level stored under levelKey afresh, so no copy of it is kept here. Awake has
 * to settle that key from baseType first, or both would work on the wrong tower's level.
 */
#include "ui/WatchTowerPopupUI.h"

#include "core/EventsController.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "platform/scene/registry.h"
#include "ui/UpgradeTrack.h"

namespace bf {

BF_REGISTER_COMPONENT(WatchTowerPopupUI) {
  r.Base<IPopup>();
  r.Field("levelText", &WatchTowerPopupUI::levelText);
  r.Field("priceText", &WatchTowerPopupUI::priceText);
  r.Field("levelUpHolder", &WatchTowerPopupUI::levelUpHolder);
  r.Field("adUpgrade", &WatchTowerPopupUI::adUpgrade);
  r.Field("baseType", &WatchTowerPopupUI::baseType);
  r.Field("levelKey", &WatchTowerPopupUI::levelKey);
  r.Message("OnButtonPressed", &WatchTowerPopupUI::OnButtonPressed);
  r.Callable("OnButtonPressed", &WatchTowerPopupUI::OnButtonPressed);
}

PPKeys WatchTowerPopupUI::LevelKeyFor(BaseType type) {
  return type == BaseType::WatchTower ? PPKeys::TowerOneLevel : PPKeys::TowerTwoLevel;
}

void WatchTowerPopupUI::Awake() {
  IPopup::Awake();
  levelKey = LevelKeyFor(baseType);
}

void WatchTowerPopupUI::SetInfo() {
  const int level = PPController::GetItem(levelKey);
  const int price = Price(level);
  UpgradeTrack::Show(levelText.get(), priceText.get(), levelUpHolder.get(), adUpgrade.get(), level,
                     PPController::GetItem(PPKeys::Coin), price, std::to_string(price));
}

void WatchTowerPopupUI::OnButtonPressed() {
  UpgradeTrack::Press(*this, PPKeys::Coin, Price(PPController::GetItem(levelKey)), 0, kPlacement);
}

void WatchTowerPopupUI::DoUpgrade(int /*index*/) {
  world()->feedback().PlaySound(Sound::Upgrade);
  // The stored level goes up before the event and the refresh, so both see the new one: after
  // buying level 3 for 50 coins, SetInfo works with 60.
  PPController::AddItem(levelKey, 1);
  EventsController::RaiseWatchTowerLevelUpEvent(baseType);
  SetInfo();
}

}  // namespace bf
