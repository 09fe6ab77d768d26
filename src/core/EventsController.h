// The static event hub: 34 named events that components raise and hear instead of holding
// references to each other. Components subscribe when enabled and unsubscribe when disabled.
// A raise calls the handlers present when it began, in subscription order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/GameTypes.h"
#include "platform/base/event.h"
#include "platform/scene/object.h"

namespace bf {

class IPopup;
class Console;
class World;

class EventsController : public Component {
 public:
  static inline Event<> OnReachHomeEvent;
  static inline Event<> OnWaveStartEvent;
  static inline Event<int> OnBulkDepositRockEvent;
  static inline Event<int, Vector3> OnPlayerDamageDealEvent;
  static inline Event<> OnUseRockEvent;
  static inline Event<int> OnBulkUseRockEvent;
  static inline Event<int> OnBaseCreateEvent;
  static inline Event<BaseType> OnUpgradeShowEvent;
  static inline Event<> OnUpgradeCloseEvent;
  static inline Event<> OnEnemyTowerFallEvent;
  static inline Event<> OnPlayerTowerFallEvent;
  static inline Event<std::string, int> OnSendMsgEvent;
  static inline Event<> OnPlayerHealEvent;
  static inline Event<> OnPlayerLevelUpEvent;
  static inline Event<> OnTownHallLevelUpEvent;
  static inline Event<> OnMinerLevelUpEvent;
  static inline Event<BaseType> OnWatchTowerLevelUpEvent;
  static inline Event<> OnDamageLevelUpEvent;
  static inline Event<> OnArmorLevelUpEvent;
  static inline Event<int> OnShowArrowEvent;
  static inline Event<Transform*> OnPlayerAttackTownhallEvent;
  static inline Event<NPCType, float> OnSoldierSpawnStart;
  static inline Event<NPCType> OnBarrackUpdateEvent;
  static inline Event<int, Vector3> OnPlayerGetCoinEvent;
  static inline Event<ToggleType> OnToggleButtonPressed;
  static inline Event<> OnRewardUnitPopupCloseEvent;
  static inline Event<> OnRewardCoinPopupEvent;
  static inline Event<> OnPlayerReviveEvent;
  static inline Event<bool> OnCameraZoomEvent;
  static inline Event<> OnRewardUnitPopupEvent;
  static inline Event<IPopup*> OnCloseOtherPopupEvent;
  static inline Event<> OnAutoGunStateExit;
  static inline Event<Transform*> OnEnemyAttackTownhallEvent;
  static inline Event<> OnAutoMinerFullEvent;

  static void RaiseReachHomeEvent() { OnReachHomeEvent.Raise(); }
  static void RaiseWaveStartEvent() { OnWaveStartEvent.Raise(); }
  static void RaiseBulkDepositRockEvent(int amount) { OnBulkDepositRockEvent.Raise(amount); }
  static void RaisePlayerDamageDealEvent(int amount, Vector3 position) { OnPlayerDamageDealEvent.Raise(amount, position); }
  static void RaiseUseRockEvent() { OnUseRockEvent.Raise(); }
  static void RaiseBulkUseRockEvent(int amount) { OnBulkUseRockEvent.Raise(amount); }
  static void RaiseBaseCreateEvent(int index) { OnBaseCreateEvent.Raise(index); }
  static void RaiseUpgradeShowEvent(BaseType type) { OnUpgradeShowEvent.Raise(type); }
  static void RaiseUpgradeCloseEvent() { OnUpgradeCloseEvent.Raise(); }
  static void RaiseEnemyTownHallFallEvent() { OnEnemyTowerFallEvent.Raise(); }
  static void RaisePlayerTowerFallEvent() { OnPlayerTowerFallEvent.Raise(); }
  static void RaiseSendMsgEvent(std::string msg, int eventType) { OnSendMsgEvent.Raise(std::move(msg), eventType); }
  static void RaisePlayerHealEvent() { OnPlayerHealEvent.Raise(); }
  static void RaisePlayerLevelUpEvent() { OnPlayerLevelUpEvent.Raise(); }
  static void RaiseTownHallLevelUpEvent() { OnTownHallLevelUpEvent.Raise(); }
  static void RaiseMinerLevelUpEvent() { OnMinerLevelUpEvent.Raise(); }
  static void RaiseWatchTowerLevelUpEvent(BaseType type) { OnWatchTowerLevelUpEvent.Raise(type); }
  static void RaiseDamageLevelUpEvent() { OnDamageLevelUpEvent.Raise(); }
  static void RaiseArmorLevelUpEvent() { OnArmorLevelUpEvent.Raise(); }
  static void RaiseShowArrowEvent(int index) { OnShowArrowEvent.Raise(index); }
  static void RaisePlayerAttackTownhallEvent(Transform* player) { OnPlayerAttackTownhallEvent.Raise(player); }
  static void RaiseSoldierSpawnStart(NPCType type, float duration) { OnSoldierSpawnStart.Raise(type, duration); }
  static void RaiseBarrackUpdateEvent(NPCType type) { OnBarrackUpdateEvent.Raise(type); }
  static void RaisePlayerGetCoinEvent(int amount, Vector3 position) { OnPlayerGetCoinEvent.Raise(amount, position); }
  static void RaiseToggleButtonPressed(ToggleType type) { OnToggleButtonPressed.Raise(type); }
  static void RaiseRewardUnitPopupCloseEvent() { OnRewardUnitPopupCloseEvent.Raise(); }
  static void RaiseRewardCoinPopupEvent() { OnRewardCoinPopupEvent.Raise(); }
  static void RaisePlayerReviveEvent() { OnPlayerReviveEvent.Raise(); }
  static void RaiseCameraZoomEvent(bool isZoom) { OnCameraZoomEvent.Raise(isZoom); }
  static void RaiseRewardUnitPopupEvent() { OnRewardUnitPopupEvent.Raise(); }
  static void RaiseCloseOtherPopupEvent(IPopup* popup) { OnCloseOtherPopupEvent.Raise(popup); }
  static void RaiseAutoGunStateExit() { OnAutoGunStateExit.Raise(); }
  static void RaiseEnemyAttackTownhallEvent(Transform* t) { OnEnemyAttackTownhallEvent.Raise(t); }
  static void RaiseAutoMinerFullEvent() { OnAutoMinerFullEvent.Raise(); }

  // How the console turns an object path into the popup a raise passes; set by the popup code.
  static inline IPopup* (*popupFromObject)(GameObject*) = nullptr;

  // Raises an event by its listener list's name with arguments written as console words; false
  // with the reason in error when the name or the arguments do not fit.
  static bool RaiseByName(std::string_view eventName, const std::vector<std::string>& args, World& world,
                          std::string* error);
  static bool HasEvent(std::string_view eventName);

  // `raise EventName [ARGS...]`, by the listener list's name.
  static void RegisterCommands(Console& console, World& world);
};

}  // namespace bf
