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

// Every event once, in the hub's order: its listener list, its raise operation, the raise's
// parameters and the same names handed on to the list. The lists, the raise operations and the
// console's `raise` rows (which read their words by the parameter types) all come from this table.
// clang-format off
#define BF_EVENTS(X)                                                                                                   \
  X(OnReachHomeEvent,            RaiseReachHomeEvent,            (),                               ())                 \
  X(OnWaveStartEvent,            RaiseWaveStartEvent,            (),                               ())                 \
  X(OnBulkDepositRockEvent,      RaiseBulkDepositRockEvent,      (int amount),                     (amount))           \
  X(OnPlayerDamageDealEvent,     RaisePlayerDamageDealEvent,     (int amount, Vector3 position),   (amount, position)) \
  X(OnUseRockEvent,              RaiseUseRockEvent,              (),                               ())                 \
  X(OnBulkUseRockEvent,          RaiseBulkUseRockEvent,          (int amount),                     (amount))           \
  X(OnBaseCreateEvent,           RaiseBaseCreateEvent,           (int index),                      (index))            \
  X(OnUpgradeShowEvent,          RaiseUpgradeShowEvent,          (BaseType type),                  (type))             \
  X(OnUpgradeCloseEvent,         RaiseUpgradeCloseEvent,         (),                               ())                 \
  X(OnEnemyTowerFallEvent,       RaiseEnemyTownHallFallEvent,    (),                               ())                 \
  X(OnPlayerTowerFallEvent,      RaisePlayerTowerFallEvent,      (),                               ())                 \
  X(OnSendMsgEvent,              RaiseSendMsgEvent,              (std::string msg, int eventType), (msg, eventType))   \
  X(OnPlayerHealEvent,           RaisePlayerHealEvent,           (),                               ())                 \
  X(OnPlayerLevelUpEvent,        RaisePlayerLevelUpEvent,        (),                               ())                 \
  X(OnTownHallLevelUpEvent,      RaiseTownHallLevelUpEvent,      (),                               ())                 \
  X(OnMinerLevelUpEvent,         RaiseMinerLevelUpEvent,         (),                               ())                 \
  X(OnWatchTowerLevelUpEvent,    RaiseWatchTowerLevelUpEvent,    (BaseType type),                  (type))             \
  X(OnDamageLevelUpEvent,        RaiseDamageLevelUpEvent,        (),                               ())                 \
  X(OnArmorLevelUpEvent,         RaiseArmorLevelUpEvent,         (),                               ())                 \
  X(OnShowArrowEvent,            RaiseShowArrowEvent,            (int index),                      (index))            \
  X(OnPlayerAttackTownhallEvent, RaisePlayerAttackTownhallEvent, (Transform* player),              (player))           \
  X(OnSoldierSpawnStart,         RaiseSoldierSpawnStart,         (NPCType type, float duration),   (type, duration))   \
  X(OnBarrackUpdateEvent,        RaiseBarrackUpdateEvent,        (NPCType type),                   (type))             \
  X(OnPlayerGetCoinEvent,        RaisePlayerGetCoinEvent,        (int amount, Vector3 position),   (amount, position)) \
  X(OnToggleButtonPressed,       RaiseToggleButtonPressed,       (ToggleType type),                (type))             \
  X(OnRewardUnitPopupCloseEvent, RaiseRewardUnitPopupCloseEvent, (),                               ())                 \
  X(OnRewardCoinPopupEvent,      RaiseRewardCoinPopupEvent,      (),                               ())                 \
  X(OnPlayerReviveEvent,         RaisePlayerReviveEvent,         (),                               ())                 \
  X(OnCameraZoomEvent,           RaiseCameraZoomEvent,           (bool isZoom),                    (isZoom))           \
  X(OnRewardUnitPopupEvent,      RaiseRewardUnitPopupEvent,      (),                               ())                 \
  X(OnCloseOtherPopupEvent,      RaiseCloseOtherPopupEvent,      (IPopup* popup),                  (popup))            \
  X(OnAutoGunStateExit,          RaiseAutoGunStateExit,          (),                               ())                 \
  X(OnEnemyAttackTownhallEvent,  RaiseEnemyAttackTownhallEvent,  (Transform* t),                   (t))                \
  X(OnAutoMinerFullEvent,        RaiseAutoMinerFullEvent,        (),                               ())
// clang-format on

namespace events_detail {
// The listener list for a raise operation's parameters: void(int amount) -> Event<int>.
template <class Signature>
struct EventForSignature;
template <class... A>
struct EventForSignature<void(A...)> {
  using type = Event<A...>;
};
template <class Signature>
using EventFor = typename EventForSignature<Signature>::type;
}  // namespace events_detail

class EventsController : public Component {
 public:
#define BF_EVENT_MEMBERS(on, raise, params, args)        \
  static inline events_detail::EventFor<void params> on; \
  static void raise params { on.Raise args; }
  BF_EVENTS(BF_EVENT_MEMBERS)
#undef BF_EVENT_MEMBERS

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
