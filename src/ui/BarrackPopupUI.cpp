/*
 * Sells soldiers of one type: normal ones for coins, elite ones for a video. Both counts live in
 * PPController, and the texts and button states are worked out from them by UpdateInfo. Both kinds
 * of purchase end in DoUpgrade, whose index picks the count to raise.
 */
#include "ui/BarrackPopupUI.h"

#include <cctype>

#include "core/EventsController.h"
#include "core/PPController.h"
#include "core/Sound.h"
#include "platform/scene/registry.h"
#include "platform/ui/graphic.h"
#include "platform/ui/group.h"

namespace bf {

BF_REGISTER_COMPONENT(BarrackPopupUI) {
  r.Base<IPopup>();
  r.Field("npcType", &BarrackPopupUI::npcType);
  r.Field("basePrice", &BarrackPopupUI::basePrice);
  r.Field("incAdPlus", &BarrackPopupUI::incAdPlus);
  r.Field("counterText", &BarrackPopupUI::counterText);
  r.Field("priceText", &BarrackPopupUI::priceText);
  r.Field("plusCoin", &BarrackPopupUI::plusCoin);
  r.Field("plusAd", &BarrackPopupUI::plusAd);
  r.Field("buyCoinHolder", &BarrackPopupUI::buyCoinHolder);
  r.Field("buyAdHolder", &BarrackPopupUI::buyAdHolder);
  r.Message("OnButtonPressed", &BarrackPopupUI::OnButtonPressed);
  r.Message("OnAdButtonPressed", &BarrackPopupUI::OnAdButtonPressed);
  r.Callable("OnButtonPressed", &BarrackPopupUI::OnButtonPressed);
  r.Callable("OnAdButtonPressed", &BarrackPopupUI::OnAdButtonPressed);
}

namespace {

void Write(const Ref<Text>& t, const std::string& s) {
  if (Text* text = t.get()) text->text = s;
}

void Open(const Ref<UIGroup>& g, bool on) {
  if (UIGroup* group = g.get()) group->interactable = on;
}

}  // namespace

// Only normal soldiers raise the price; elite ones do not. With a basePrice of 100 and an
// incAdPlus of 20, three soldiers make the next one cost 160.
int BarrackPopupUI::Price() const { return basePrice + PPController::GetSoldierCount(npcType) * incAdPlus; }

std::string BarrackPopupUI::Placement(NPCType type) {
  std::string name = EnumName(type);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name + "_level_up";
}

void BarrackPopupUI::UpdateInfo() {
  const int n = PPController::GetSoldierCount(npcType);
  const int e = PPController::GetEliteSoldierCount(npcType);
  const int price = Price();
  Write(plusCoin, std::to_string(n));
  Write(priceText, std::to_string(price));
  // Both holders are opened first and then closed by the rules below. Without this reset, a button
  // once closed for lack of coins would stay closed after the player earned more.
  for (const Ref<UIGroup>* holder : {&buyCoinHolder, &buyAdHolder})
    if (UIGroup* g = holder->get()) {
      g->interactable = true;
      g->alpha = 1;
    }
  if (n >= kMaxCount) {
    Write(plusCoin, "MAX");
    Open(buyCoinHolder, false);
  }
  Write(counterText, "Total Number: " + std::to_string(n + e));
  Write(plusAd, std::to_string(e));
  if (e >= kMaxCount) {
    Write(plusAd, "MAX");
    Open(buyAdHolder, false);
    if (n >= kMaxCount) {
      Write(counterText, "Total Number: MAX");
      // Both counts are full for good: nothing shows the two labels again.
      for (const Ref<Text>* label : {&plusAd, &plusCoin})
        if (Text* t = label->get()) t->gameObject()->SetActive(false);
    }
  }
  // Checked last and on its own, so too few coins close the coin button below the cap as well; the
  // video button is not affected.
  if (PPController::GetItem(PPKeys::Coin) < price) Open(buyCoinHolder, false);
}

void BarrackPopupUI::OnButtonPressed() {
  // The holder is off at the cap; a press that comes anyway (the console) buys nothing past it.
  if (PPController::GetSoldierCount(npcType) >= kMaxCount) return;
  const int price = Price();
  // Coins equal to the price are enough. The price is held in a local because Price() rises once
  // DoUpgrade has added the soldier.
  if (PPController::GetItem(PPKeys::Coin) < price) return;
  PPController::RemoveItem(PPKeys::Coin, price);
  DoUpgrade(0);
}

void BarrackPopupUI::OnAdButtonPressed() {
  if (PPController::GetEliteSoldierCount(npcType) >= kMaxCount) return;
  UpgradeWithVideo(1, Placement(npcType));
}

// Index 0 adds a normal soldier, anything else an elite one. The count changes before the redraw
// and the event, so both see the new number.
void BarrackPopupUI::DoUpgrade(int index) {
  world()->feedback().PlaySound(Sound::Upgrade);
  if (index != 0)
    PPController::AddEliteSoldierCount(npcType, 1);
  else
    PPController::AddSoldierCount(npcType, 1);
  UpdateInfo();
  EventsController::RaiseBarrackUpdateEvent(npcType);
}

}  // namespace bf
