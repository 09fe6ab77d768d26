/*
 * Puts process-wide state back between tests that share one program: event subscriptions go first,
 * then static pointers, flags, input, screen size, random seed, current world and store.
 * WorldFixture runs it before its store and world exist and again once both are gone, so the code
 * here touches statics only and can run several times in a row.
 */
#include "battle/AIManager.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/Fade.h"
#include "core/GameService.h"
#include "economy/Factory.h"
#include "economy/RockController.h"
#include "economy/RockSpawner.h"
#include "platform/base/random.h"
#include "platform/scene/camera.h"
#include "platform/ui/input.h"
#include "platform/ui/joystick.h"
#include "player/FollowTarget.h"
#include "services/Ads.h"
#include "ui/IPopup.h"
#include "ui/RewardCoinPopup.h"
#include "world_fixture.h"

namespace bf::test {

namespace {

// Calls Clear on its arguments from left to right. The pack allows lists of different types, and
// taking them by reference empties the hub's own lists.
template <class... Events>
void ClearEach(Events&... events) {
  (events.Clear(), ...);
}

}  // namespace

void ResetGlobals() {
  // A handler left here would call into a component of a world that is gone.
  using E = EventsController;
  ClearEach(E::OnReachHomeEvent, E::OnWaveStartEvent, E::OnBulkDepositRockEvent, E::OnPlayerDamageDealEvent,
            E::OnUseRockEvent, E::OnBulkUseRockEvent, E::OnBaseCreateEvent, E::OnUpgradeShowEvent,
            E::OnUpgradeCloseEvent, E::OnEnemyTowerFallEvent, E::OnPlayerTowerFallEvent, E::OnSendMsgEvent,
            E::OnPlayerHealEvent, E::OnPlayerLevelUpEvent, E::OnTownHallLevelUpEvent, E::OnMinerLevelUpEvent,
            E::OnWatchTowerLevelUpEvent, E::OnDamageLevelUpEvent, E::OnArmorLevelUpEvent, E::OnShowArrowEvent,
            E::OnPlayerAttackTownhallEvent, E::OnSoldierSpawnStart, E::OnBarrackUpdateEvent, E::OnPlayerGetCoinEvent,
            E::OnToggleButtonPressed, E::OnRewardUnitPopupCloseEvent, E::OnRewardCoinPopupEvent, E::OnPlayerReviveEvent,
            E::OnCameraZoomEvent, E::OnRewardUnitPopupEvent, E::OnCloseOtherPopupEvent, E::OnAutoGunStateExit,
            E::OnEnemyAttackTownhallEvent, E::OnAutoMinerFullEvent, FloatingJoystick::OnInputDisableEvent);

  // NewWorld gets here after its world is destroyed, so these pointers may dangle: they are
  // overwritten, not followed.
  AIManager::Instance = nullptr;
  DataManager::Instance = nullptr;
  Factory::Instance = nullptr;
  Fade::Instance = nullptr;
  FollowTarget::Instance = nullptr;
  GameService::Instance = nullptr;
  RockSpawner::Instance = nullptr;
  RockController::RockList.clear();
  IPopup::LastPopup = nullptr;
  Ads::OnRewardedVideoHidden.Clear();
  RewardCoinPopup::CoinMultiplier = RewardCoinPopup::kFirstMultiplier;
  RewardCoinPopup::HasShownReward = false;
  RewardCoinPopup::ShowRate = false;

  Input::Reset();
  Screen::SetSize(540, 960);
  GlobalRandom().InitState(0);

  World::SetCurrent(nullptr);
  // Unset first: Store() then yields the default store, so DeleteAll spares the one a test had set
  // and NewWorld can hand it back with its keys.
  SetStore(nullptr);
  Store().DeleteAll();  // the process-wide in-memory store that stands in while none is set
}

}  // namespace bf::test
