/*
 * Turns the player's whole stock of bricks into coins, at the plain rate or at a multiplied one.
 * An open makes UpdateInfo count the bricks and fill both prices; the sale handlers pay those
 * stored prices through Sell, then close the popup. The video sale goes out through
 * UpgradeWithVideo and returns in OnSawVideoAd, a trip the tutorial skips. The multiplier moves on
 * a timer started by an open.
 */
#include "ui/MarketPopupUI.h"

#include <algorithm>

#include "core/ALife.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "platform/scene/registry.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"

namespace bf {

BF_REGISTER_COMPONENT(MarketPopupUI) {
  r.Base<IPopup>();
  r.Field("adBuyButton", &MarketPopupUI::adBuyButton);
  r.Field("fullBuyButton", &MarketPopupUI::fullBuyButton);
  r.Field("rockAdText", &MarketPopupUI::rockAdText);
  r.Field("coinAdText", &MarketPopupUI::coinAdText);
  r.Field("rockFullText", &MarketPopupUI::rockFullText);
  r.Field("coinFullText", &MarketPopupUI::coinFullText);
  r.Field("multiplierText", &MarketPopupUI::multiplierText);
  r.Field("tutorialHand", &MarketPopupUI::tutorialHand);
  r.Field("videoIcon", &MarketPopupUI::videoIcon);
  r.Field("fullCoinVal", &MarketPopupUI::fullCoinVal);
  r.Field("adCoinVal", &MarketPopupUI::adCoinVal);
  r.Field("adMultplier", &MarketPopupUI::adMultplier);
  r.Field("isRunning", &MarketPopupUI::isRunning);
  r.Message("OnFullBuyPressed", &MarketPopupUI::OnFullBuyPressed);
  r.Message("OnAdBuyPressed", &MarketPopupUI::OnAdBuyPressed);
  r.Callable("OnFullBuyPressed", &MarketPopupUI::OnFullBuyPressed);
  r.Callable("OnAdBuyPressed", &MarketPopupUI::OnAdBuyPressed);
  r.Callable("ReadyTutorial", &MarketPopupUI::ReadyTutorial);
}

namespace {
void Write(const Ref<Text>& t, const std::string& s) {
  if (Text* text = t.get()) text->text = s;
}
}  // namespace

int MarketPopupUI::NextMultiplier(int m) { return m == 3 ? 5 : m == 5 ? 7 : m; }

void MarketPopupUI::OnPopupOpen() {
  // Reopening while isRunning is set leaves the pending step's 15 s as they are.
  if (!isRunning) StartMultiplierStep();
  UpdateInfo();
}

void MarketPopupUI::StartMultiplierStep() {
  isRunning = true;
  // The popup is never deactivated, so the step comes whether it is open or not; what it pays
  // shows from the next open.
  Helper::Wait(this, kMultiplierStep, [self = Ref<MarketPopupUI>(this)] {
    if (MarketPopupUI* m = self.get()) {
      m->isRunning = false;
      m->adMultplier = NextMultiplier(m->adMultplier);
    }
  });
}

void MarketPopupUI::UpdateInfo() {
  const int rock = PPController::GetRockCount();
  // The cast drops the fraction, and the multiplier works on the rounded price: 20 bricks make
  // 2.5, so 2 coins plain and 6 at x3, not 7. The floor of 0 keeps a negative count from giving a
  // negative price.
  fullCoinVal = std::max(0, static_cast<int>(static_cast<float>(rock) * kBricksToCoins));
  adCoinVal = std::max(0, fullCoinVal * adMultplier);
  Write(rockAdText, std::to_string(rock));
  Write(rockFullText, std::to_string(rock));
  Write(coinAdText, Helper::FormatNumber(adCoinVal));
  Write(coinFullText, Helper::FormatNumber(fullCoinVal));
  Write(multiplierText, "x" + std::to_string(adMultplier));
  // Below 8 bricks the price rounds down to 0 (7 make 0.875), so neither sale can be pressed.
  const bool enough = rock >= kMinBricks;
  for (const Ref<Button>* b : {&adBuyButton, &fullBuyButton})
    if (Button* button = b->get()) button->interactable = enough;
}

void MarketPopupUI::Sell(int coins) {
  world()->feedback().PlaySound(Sound::Upgrade);
  const int rock = PPController::GetRockCount();
  // The whole count is spent, with the remainder that earned nothing: 20 bricks go for the same 2
  // coins as 16.
  PPController::UseRock(rock);
  PPController::AddCoin(coins);
  EventsController::RaiseBulkUseRockEvent(rock);
  const ALife* life = DataManager::Instance ? DataManager::Instance->playerLife.get() : nullptr;
  // PlayerUI floats the coin text above this position, which is the world origin when there is no
  // player life.
  EventsController::RaisePlayerGetCoinEvent(coins, life ? life->transform()->position() : Vector3::zero());
}

void MarketPopupUI::OnFullBuyPressed() {
  Sell(fullCoinVal);
  isRunning = false;  // the multiplier keeps its value; the next open starts a new step
  ClosePopup();
}

void MarketPopupUI::OnAdBuyPressed() {
  // The hand's active state, set by ReadyTutorial, is the only sign of the tutorial here.
  if (GameObject* hand = tutorialHand.get(); hand && hand->activeSelf())
    GiveAdReward();
  else
    UpgradeWithVideo(0, kPlacement);
}

void MarketPopupUI::GiveAdReward() {
  Sell(adCoinVal);
  isRunning = false;
  // The sale above has already paid adCoinVal, so the reset touches only the prices the next
  // UpdateInfo works out.
  adMultplier = kStartMultiplier;
  ClosePopup();
}

void MarketPopupUI::ReadyTutorial(bool enable) {
  if (GameObject* hand = tutorialHand.get()) hand->SetActive(enable);
  if (Button* b = fullBuyButton.get()) {
    b->SetEnabled(!enable);  // takes no clicks while the tutorial makes the video sale free
    if (Image* image = b->image()) image->color.a = enable ? kTutorialAlpha : 1.0f;
  }
  if (GameObject* icon = videoIcon.get()) icon->SetActive(!enable);
}

}  // namespace bf
