#pragma once

#include <string>

#include "core/PPKeys.h"

namespace bf {

class GameObject;
class IPopup;
class Text;
class UIGroup;

// What the upgrade popups share for one level track: its caption, its price and which of the price
// and the video alternative shows. Levels run from 0 to 19 (captions 1 to 20).
struct UpgradeTrack {
  static constexpr int kLastLevel = 19;
  static constexpr const char* kCaption = "等级  ";

  // "等级  " and the stored level + 1.
  static std::string Caption(int level);

  // The refresh: caption and price label; the price holder (the price label's parent) while the
  // balance pays, else the video alternative; neither at the last level, where the holder is
  // switched off for good.
  static void Show(Text* levelText, Text* priceText, UIGroup* levelUpHolder, GameObject* adUpgrade, int level,
                   int balance, int price, const std::string& priceLabel);

  // The press: pays from the balance and performs the upgrade, or, when the balance is short,
  // asks for the video. True when it was paid.
  static bool Press(IPopup& popup, PPKeys currency, int price, int index, const std::string& placement);
};

}  // namespace bf
