#pragma once

#include <string>

#include "ui/IPopup.h"

namespace bf {

class Text;

// The card shown when a building is completed for the first time: the kind's heading and text.
// Walking off a zone leaves it up; it closes by its own button, and closing the card of the first
// swordsman barrack starts the wave countdown.
class BaseInfoPopup : public IPopup {
 public:
  static constexpr int kSwordsmanBarrack = static_cast<int>(BaseType::BarrackSwordsman);
  static constexpr float kAttackDelay = 4.0f;
  static constexpr float kAttackIn = 180.0f;  // the director makes every countdown 60 s anyway

  Ref<Text> title;
  Ref<Text> info;
  int lastIndex = -1;

  void BaseCreateCallback(int index);
  void SetText(const std::string& myTitle, const std::string& myInfo);
  void ClosePopup() override;
  // The card has no upgrade: a call is a mistake in the caller, logged and ignored.
  void DoUpgrade(int index) override;

  void OnEnable() override;
  void OnDisable() override;

 private:
  void CardTowerFall();
};

}  // namespace bf
