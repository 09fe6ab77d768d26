/*
 * Holds the display and payment rules shared by upgrade popups. Show picks between the price and
 * the video button, and Press repeats the balance test against the store before it takes payment.
 */
#include "ui/UpgradeTrack.h"

#include "core/PPController.h"
#include "platform/ui/graphic.h"
#include "platform/ui/group.h"
#include "ui/IPopup.h"

namespace bf {

std::string UpgradeTrack::Caption(int level) { return kCaption + std::to_string(level + 1); }

void UpgradeTrack::Show(Text* levelText, Text* priceText, UIGroup* levelUpHolder, GameObject* adUpgrade, int level,
                        int balance, int price, const std::string& priceLabel) {
  GameObject* priceHolder = nullptr;
  if (priceText) {
    priceText->text = priceLabel;
    if (Transform* parent = priceText->transform()->parent()) priceHolder = parent->gameObject();
  }
  if (levelText) levelText->text = Caption(level);
  // An exact balance pays: 500 against a price of 500 is not short. Press uses the same
  // comparison, so the button shown matches what a press does.
  const bool short_ = balance < price;
  const bool closed = level >= kLastLevel;
  if (priceHolder) priceHolder->SetActive(!short_ && !closed);
  if (adUpgrade) adUpgrade->SetActive(short_ && !closed);
  // Levels never go down, so nothing switches a closed track back on.
  if (closed && levelUpHolder) levelUpHolder->interactable = false;
}

bool UpgradeTrack::Press(IPopup& popup, PPKeys currency, int price, int index, const std::string& placement) {
  if (PPController::GetItem(currency) < price) {
    popup.UpgradeWithVideo(index, placement);
    return false;
  }
  // Taken before DoUpgrade, so a popup that refreshes itself there shows the reduced balance.
  PPController::RemoveItem(currency, price);
  popup.DoUpgrade(index);
  return true;
}

}  // namespace bf
