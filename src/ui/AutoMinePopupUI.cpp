/*
 * Shows the auto miner's level, price and output, and sells the next level. The stored level is
 * the only state: SetInfo derives every text from it, and a press works out the price from it
 * again. The press goes to UpgradeTrack, while DoUpgrade applies the new level and redraws.
 */
#include "ui/AutoMinePopupUI.h"

#include "core/EventsController.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "platform/scene/registry.h"
#include "platform/ui/graphic.h"
#include "ui/UpgradeTrack.h"

namespace bf {

BF_REGISTER_COMPONENT(AutoMinePopupUI) {
  r.Base<IPopup>();
  r.Field("levelText", &AutoMinePopupUI::levelText);
  r.Field("priceText", &AutoMinePopupUI::priceText);
  r.Field("levelUpHolder", &AutoMinePopupUI::levelUpHolder);
  r.Field("adUpgrade", &AutoMinePopupUI::adUpgrade);
  r.Field("capacityText", &AutoMinePopupUI::capacityText);
  r.Field("capacityAddText", &AutoMinePopupUI::capacityAddText);
  r.Field("perMinText", &AutoMinePopupUI::perMinText);
  r.Field("perMinAddText", &AutoMinePopupUI::perMinAddText);
  r.Message("OnButtonPressed", &AutoMinePopupUI::OnButtonPressed);
  r.Callable("OnButtonPressed", &AutoMinePopupUI::OnButtonPressed);
}

namespace {
void Write(const Ref<Text>& t, const std::string& s) {
  if (Text* text = t.get()) text->text = s;
}
}  // namespace

// At level 3 the popup shows a price of 72, a capacity of 190 and 160 bricks a minute. The two add
// texts are the same at every level.
void AutoMinePopupUI::SetInfo() {
  const int level = PPController::GetItem(PPKeys::AutoMineLevel);
  const int price = Price(level);
  UpgradeTrack::Show(levelText.get(), priceText.get(), levelUpHolder.get(), adUpgrade.get(), level,
                     PPController::GetItem(PPKeys::Coin), price, std::to_string(price));
  Write(capacityText, std::to_string(kCapacityStep * level + kCapacityBase));
  Write(perMinText, std::to_string(kPerMinStep * level + kPerMinBase));
  Write(capacityAddText, "(+" + std::to_string(kCapacityStep) + ")");
  Write(perMinAddText, "(+" + std::to_string(kPerMinStep) + ")");
}

void AutoMinePopupUI::OnButtonPressed() {
  UpgradeTrack::Press(*this, PPKeys::Coin, Price(PPController::GetItem(PPKeys::AutoMineLevel)), 0, kPlacement);
}

// Takes no coins itself. The level goes up before the event and the redraw, so both work with the
// new value.
void AutoMinePopupUI::DoUpgrade(int /*index*/) {
  world()->feedback().PlaySound(Sound::Upgrade);
  PPController::AddItem(PPKeys::AutoMineLevel, 1);
  EventsController::RaiseMinerLevelUpEvent();
  SetInfo();
}

}  // namespace bf
