/*
 * Sells town-hall levels for bricks. SetInfo draws the popup from the stored level and brick
 * count, and OnButtonPressed reads both again from the store, so a press never relies on what the
 * labels show. A paid press runs DoUpgrade, which raises the stored level and draws the popup
 * afresh for the next one.
 */
#include "ui/TownHallPopupUI.h"

#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "platform/scene/registry.h"
#include "ui/UpgradeAd.h"
#include "ui/UpgradeTrack.h"

namespace bf {

BF_REGISTER_COMPONENT(TownHallPopupUI) {
  r.Base<IPopup>();
  r.Field("levelText", &TownHallPopupUI::levelText);
  r.Field("priceText", &TownHallPopupUI::priceText);
  r.Field("levelUpHolder", &TownHallPopupUI::levelUpHolder);
  r.Field("adUpgrade", &TownHallPopupUI::adUpgrade);
  r.Message("OnButtonPressed", &TownHallPopupUI::OnButtonPressed);
  r.Callable("OnButtonPressed", &TownHallPopupUI::OnButtonPressed);
}

// Takes the stored level, which counts from 0: level 0 costs 500 and level 3 costs 500 + 3 * 250 =
// 1250.
int TownHallPopupUI::Price(int level) {
  return DataManager::TownHallInitCost + level * DataManager::TownHallUpgradeCost;
}

void TownHallPopupUI::SetInfo() {
  const int level = PPController::GetItem(PPKeys::PlayerTownHallLevel);
  const int price = Price(level);
  UpgradeAd* ad = adUpgrade.get();
  UpgradeTrack::Show(levelText.get(), priceText.get(), levelUpHolder.get(), ad ? ad->gameObject() : nullptr, level,
                     PPController::GetRockCount(), price, Helper::FormatNumber(price));
}

void TownHallPopupUI::OnButtonPressed() {
  // Worked out before Press, because a paid press raises the stored level and the event must carry
  // the amount just spent, not the next level's price.
  const int price = Price(PPController::GetItem(PPKeys::PlayerTownHallLevel));
  // The carried stack follows the lowered balance, as after a market sale.
  if (UpgradeTrack::Press(*this, PPKeys::Rock, price, 0, kPlacement)) EventsController::RaiseBulkUseRockEvent(price);
}

void TownHallPopupUI::DoUpgrade(int /*index*/) {
  world()->feedback().PlaySound(Sound::Upgrade);
  // Stored before the event and SetInfo, so both see the new level.
  PPController::AddItem(PPKeys::PlayerTownHallLevel, 1);
  EventsController::RaiseTownHallLevelUpEvent();
  SetInfo();
}

}  // namespace bf
