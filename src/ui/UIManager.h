#pragma once

#include <vector>

#include "core/GameTypes.h"
#include "platform/scene/world.h"

namespace bf {

class BaseInfoPopup;
class FloatingJoystick;
class IPopup;
class PopupInfo;

// The level's popup coordinator: opens a finished building's popup while the player stands on its
// upgrade zone, keeps one building popup (or the info card) up at a time, and runs the defeat
// panel: a revive for a rewarded video, or the level from the start.
class UIManager : public Component {
 public:
  static constexpr float kRatePromptDelay = 2.0f;
  static constexpr const char* kRevivePlacement = "revival";
  static constexpr const char* kLevelNamePrefix = "等级 : ";
  static constexpr int kMainScene = 1;

  // The one gate for building popups: set from an open request (or a completed building) until a
  // close completion or a walk off a zone.
  bool opened = false;
  Ref<BaseInfoPopup> baseInfoPopup;
  std::vector<Ref<PopupInfo>> popupInfos;
  Ref<GameObject> respawnUI;  // hidden until defeat
  Ref<FloatingJoystick> joystick;
  Ref<IPopup> currentPopup;  // the popup opened last, or the info card

  void UpgradeUIShow(BaseType baseType);
  void UpgradeUIDisable();
  void BaseCreateCallback(int index);
  void PlayerTowerFall();
  // The respawn panel's two buttons.
  void Revive();
  void Respawn();
  // The revive video's completion: a watched one brings the player back and hides the panel.
  void ReviveCompleted(bool watched);
  void OnInputDisable(bool disabled);
  void HomeReach();
  void SetCurrentPopup(IPopup* popup);

  // The respawn panel is up: the stick stays off until a revive, whatever closes meanwhile.
  bool Defeated() const;

  // The entry for a building kind (the last one wins), or null.
  PopupInfo* InfoFor(BaseType baseType) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  void EnableJoystick(bool on) const;
};

}  // namespace bf
