#pragma once

#include <string>

#include "core/GameTypes.h"
#include "ui/IPopup.h"

namespace bf {

class Text;
class UIGroup;

// A barrack's popup: one more soldier of its kind for coins (the price grows with every soldier
// bought so), or one more elite soldier for a rewarded video; up to ten of each.
class BarrackPopupUI : public IPopup {
 public:
  static constexpr int kMaxCount = 10;

  NPCType npcType = NPCType::Swordsman;
  int basePrice = 10;
  int incAdPlus = 2;
  Ref<Text> counterText;
  Ref<Text> priceText;
  Ref<Text> plusCoin;
  Ref<Text> plusAd;
  Ref<UIGroup> buyCoinHolder;
  Ref<UIGroup> buyAdHolder;

  // basePrice + incAdPlus per ordinary soldier already owned.
  int Price() const;
  // "swordsman_level_up"
  static std::string Placement(NPCType type);

  void UpdateInfo();
  void OnButtonPressed();
  void OnAdButtonPressed();
  void OnPopupOpen() override { UpdateInfo(); }
  // 0 adds an ordinary soldier, anything else an elite one.
  void DoUpgrade(int index) override;
};

}  // namespace bf
