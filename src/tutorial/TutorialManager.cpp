/*
 * Leads the player from the town hall to the first barrack, then unlocks further slots as battles
 * are won. Game events drive it: OnEnable subscribes the handlers, and those that move the guide
 * on call SetTutorialState, which keeps the step both in memory and in the store. Progress rests
 * on two stored numbers, the step and the count of unlocked slots, and BaseCompleted raises the
 * second at its own moments. Awake sets slot visibility from both; Start then loads the step so
 * that RestoreStep can bring back its arrows. A timed pass meanwhile switches between the guide
 * arrows and the rock marker.
 */
#include "tutorial/TutorialManager.h"

#include "battle/AIManager.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/GameService.h"
#include "core/Helper.h"
#include "core/PPController.h"
#include "economy/BaseController.h"
#include "economy/BaseUpgradePopup.h"
#include "economy/RockController.h"
#include "platform/base/kv_store.h"
#include "platform/scene/navigation_components.h"
#include "platform/scene/registry.h"
#include "player/PlayerController.h"
#include "services/Analytics.h"
#include "ui/BlackSmithPopupUI.h"
#include "ui/MarketPopupUI.h"
#include "ui/ReturnHomeMarker.h"

namespace bf {

namespace {

// Saved progress is found under this key, so renaming it makes existing saves lose their step.
constexpr const char* kStateKey = "TutorialState";
constexpr int kMainSceneIndex = 1;

// Gives null for an argument that is no object, or an object that is no Collider; the message
// handler then drops the contact.
Collider* ColliderOf(const MessageArg& a) {
  return a.kind == MessageArg::Kind::Object ? dynamic_cast<Collider*>(a.object) : nullptr;
}

void Switch(ReturnHomeMarker* marker, bool on) {
  if (marker) marker->SetMarkerTo(on);
}

}  // namespace

BF_REGISTER_COMPONENT(TutorialManager) {
  r.Field("baseList", &TutorialManager::baseList);
  r.Field("navMeshSurface", &TutorialManager::navMeshSurface);
  r.Field("bridgeFence", &TutorialManager::bridgeFence);
  r.Field("emptyBaseIcon", &TutorialManager::emptyBaseIcon);
  r.Field("interstIcon", &TutorialManager::interstIcon);
  r.Field("rockIcon", &TutorialManager::rockIcon);
  r.Field("returnHomeMarker", &TutorialManager::returnHomeMarker);
  r.Field("returnHomeCollider", &TutorialManager::returnHomeCollider);
  r.Field("enemyBaseMarker", &TutorialManager::enemyBaseMarker);
  r.Field("enemyBaseCollider", &TutorialManager::enemyBaseCollider);
  r.Field("tutorialMarker", &TutorialManager::tutorialMarker);
  r.Field("chestMarker", &TutorialManager::chestMarker);
  r.Field("chestTarget", &TutorialManager::chestTarget);
  r.Field("collectMinerRock", &TutorialManager::collectMinerRock);
  r.Field("marketUI", &TutorialManager::marketUI);
  r.Field("blacksmithUI", &TutorialManager::blacksmithUI);
  // GotoNextLevel returns nothing, so the reply comes from comparing the level number before and
  // after the call: it stays the same when the tutorial is not done yet.
  r.Callable("GotoNextLevel", [](TutorialManager& t) {
    const int before = PPController::GetItem(PPKeys::LevelNo);
    t.GotoNextLevel();
    return PPController::GetItem(PPKeys::LevelNo) != before ? "next level" : "not yet";
  });
  r.Message("OnTriggerEnterFromChild", [](TutorialManager& t, const MessageArg& a) {
    if (Collider* c = ColliderOf(a)) t.OnTriggerEnterFromChild(c);
  });
  // Empty entries pass. A slot of kind 2 at position 1 gives an error, and the loop goes on, so
  // one run lists every misplaced slot.
  r.Validate([](const TutorialManager& t, std::vector<std::string>& errors) {
    for (size_t i = 0; i < t.baseList.size(); ++i) {
      const BaseController* slot = t.baseList[i].get();
      // Arrow requests and the base-created event carry a kind that is used as a list position.
      if (slot && static_cast<size_t>(slot->baseType) != i)
        errors.push_back("baseList: entry " + std::to_string(i) + " is a " + EnumName(slot->baseType) +
                         " slot, expected the slot of kind " + std::to_string(i));
    }
  });
}

int TutorialManager::StoredState() { return Store().GetInt(kStateKey); }

// With a count of 0 and step 1, slot 0 passes the first test, slot 1 fails both, and slot 2 (the
// miner) passes the second. The step is read from the store because Awake calls this before Start
// has filled tutorialState.
bool TutorialManager::SlotUnlocked(int index) {
  if (PPController::GetCompleteBaseCount() >= index) return true;
  // The miner comes right after the town hall, before the counter reaches it: it stays once built.
  return index == kMineSlot && StoredState() >= kBuiltTownHall;
}

// ---------------------------------------------------------------- lifecycle

void TutorialManager::Awake() {
  // Positions in the list become the slots' own indices, the same numbers that the events, the
  // arrow keys and the unlock count use. Empty entries are skipped but still take up a position.
  for (size_t i = 0; i < baseList.size(); ++i) {
    if (BaseController* slot = baseList[i].get()) {
      slot->baseIndex = static_cast<int>(i);
      ShowSlot(static_cast<int>(i), SlotUnlocked(static_cast<int>(i)));
    }
  }
}

// Every subscription here needs its match in OnDisable. PlayerUsedBlacksmith listens to two
// events, damage and armor, so it appears twice in both lists.
void TutorialManager::OnEnable() {
  EventsController::OnBaseCreateEvent.Subscribe(this, &TutorialManager::BaseCreated);
  EventsController::OnEnemyTowerFallEvent.Subscribe(this, &TutorialManager::EnemyTowerFall);
  EventsController::OnShowArrowEvent.Subscribe(this, &TutorialManager::ShowArrow);
  EventsController::OnSendMsgEvent.Subscribe(this, &TutorialManager::ShowEnemyBaseMarker);
  EventsController::OnWaveStartEvent.Subscribe(this, &TutorialManager::OnWaveStart);
  EventsController::OnReachHomeEvent.Subscribe(this, &TutorialManager::ReachHome);
  EventsController::OnBulkDepositRockEvent.Subscribe(this, &TutorialManager::BulkDepositRock);
  EventsController::OnPlayerGetCoinEvent.Subscribe(this, &TutorialManager::PlayerGetCoin);
  EventsController::OnDamageLevelUpEvent.Subscribe(this, &TutorialManager::PlayerUsedBlacksmith);
  EventsController::OnArmorLevelUpEvent.Subscribe(this, &TutorialManager::PlayerUsedBlacksmith);
  EventsController::OnAutoMinerFullEvent.Subscribe(this, &TutorialManager::AutoMinerFull);
}

void TutorialManager::OnDisable() {
  EventsController::OnBaseCreateEvent.Unsubscribe(this, &TutorialManager::BaseCreated);
  EventsController::OnEnemyTowerFallEvent.Unsubscribe(this, &TutorialManager::EnemyTowerFall);
  EventsController::OnShowArrowEvent.Unsubscribe(this, &TutorialManager::ShowArrow);
  EventsController::OnSendMsgEvent.Unsubscribe(this, &TutorialManager::ShowEnemyBaseMarker);
  EventsController::OnWaveStartEvent.Unsubscribe(this, &TutorialManager::OnWaveStart);
  EventsController::OnReachHomeEvent.Unsubscribe(this, &TutorialManager::ReachHome);
  EventsController::OnBulkDepositRockEvent.Unsubscribe(this, &TutorialManager::BulkDepositRock);
  EventsController::OnPlayerGetCoinEvent.Unsubscribe(this, &TutorialManager::PlayerGetCoin);
  EventsController::OnDamageLevelUpEvent.Unsubscribe(this, &TutorialManager::PlayerUsedBlacksmith);
  EventsController::OnArmorLevelUpEvent.Unsubscribe(this, &TutorialManager::PlayerUsedBlacksmith);
  EventsController::OnAutoMinerFullEvent.Unsubscribe(this, &TutorialManager::AutoMinerFull);
}

void TutorialManager::Start() {
  if (NavMeshSurface* surface = navMeshSurface.get()) surface->BuildNavMesh();

  // Once a barrack was ever finished, every level opens with the way to the enemy clear.
  const bool attacked = PPController::GetItem(PPKeys::AttackStart) >= 1;
  // The fence is set both ways, not just removed: it stands until the stored attack flag reaches 1
  // and stays away in every later load.
  if (GameObject* fence = bridgeFence.get()) fence->SetActive(!attacked);
  if (attacked && AIManager::Instance) AIManager::Instance->StartAttackIn(kCountdownAsked);

  // The unlock count is tested once, here; the routine has no end condition of its own and keeps
  // asking for the next pass.
  if (PPController::GetCompleteBaseCount() <= kRockMarkerLastUnlock) {
    bool waited = false;
    world()->StartRoutine(this, [this, waited]() mutable {
      // The first call only asks for the one-second wait and does no work. By the first
      // UpdateRockMarker, tutorialState has been loaded by the lines below, so the pass never
      // judges by the initial 0.
      if (!waited) {
        waited = true;
        return Wait::Seconds(kRockMarkerFirstWait);
      }
      UpdateRockMarker();
      return Wait::Seconds(kRockMarkerPeriod);
    });
  }

  tutorialState = StoredState();
  RestoreStep();
}

// A restart brings back the guidance of the step the player stopped in; the unfinished slots ask
// for their own arrows.
void TutorialManager::RestoreStep() {
  // Steps 5 and 6 go through the same functions as in live play, which hide the upgrade zones and
  // ready the popups again, since neither is stored here. They also store and report the step once
  // more. Steps without a case need no arrow from this class.
  switch (tutorialState) {
    case kBuiltTownHall:
      ShowSlot(kMineSlot, true);
      ShowArrow(kMineSlot);
      break;
    case kBuiltBlacksmith:
      ShowArrowAt(kMineSlot, rockIcon, collectMinerRock.get());
      break;
    case kCollectedMine:
      TutorialStateGoToMarketUpgrade();
      break;
    case kGotMarketGold:
      TutorialStateGotoBlacksmith();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- slots and steps

BaseController* TutorialManager::Slot(int index) const {
  // The range check lets callers pass an index past the end: BaseCompleted asks for the next slot
  // even when the last one is done, and ShowSlot then does nothing.
  if (index < 0 || index >= static_cast<int>(baseList.size())) return nullptr;
  return baseList[static_cast<size_t>(index)].get();
}

void TutorialManager::ShowSlot(int index, bool show) const {
  if (BaseController* slot = Slot(index)) slot->gameObject()->SetActive(show);
}

// Hiding works on any slot, while showing is refused for an unfinished one, so callers can turn
// zones back on without checking what has been built.
void TutorialManager::ShowUpgradeZone(int index, bool show) const {
  BaseController* slot = Slot(index);
  if (!slot) return;
  // Only a finished building has a zone to come back to.
  if (show && !slot->baseComplete) return;
  if (BaseUpgradePopup* zone = slot->baseUpgradePopup.get()) zone->gameObject()->SetActive(show);
}

// Sets the step as given, with no check that it moves forward, so callers guard the order
// themselves. The step is stored even when there is no service to report it to.
void TutorialManager::SetTutorialState(int step) {
  tutorialState = step;
  Store().SetInt(kStateKey, step);
  if (GameService* services = GameService::Instance)
    if (Analytics* analytics = services->Analytics) analytics->Tutorial(step);
}

// The count is set, not added to, so it may jump. Over the tutorial it goes 0, 1 (miner built), 3
// (market built), 4 (blacksmith used), 5 (hospital built). For example, index 2 stores 3 and shows
// slot 3 half a second later.
void TutorialManager::BaseCompleted(int index, bool removeMarker) {
  if (removeMarker) RemoveMarker(index);
  PPController::SetBaseCompleteCount(index + 1);
  // The new slot then asks for its own arrow once it shows, if it is unfinished.
  Helper::Wait(this, kUnlockDelay, [this, next = index + 1] { ShowSlot(next, true); });
}

// Slots 0 to 4 go through SetNextArrow, slot 5 ends the guided part, and later slots only lose
// their arrow. The hospital's step is set here because its case in SetNextArrow does not set one.
void TutorialManager::BaseCreated(int index) {
  if (index < kFirstBarrackSlot) {
    SetNextArrow(index);
    if (index == kHospitalSlot) SetTutorialState(kBuiltHospital);
  } else if (index == kFirstBarrackSlot) {
    SetTutorialState(kBuiltFirstBarrack);
    // The way to the enemy opens; the first countdown follows when the player closes the
    // barrack's info card.
    Helper::Wait(this, kFenceDelay, [this] {
      if (GameObject* fence = bridgeFence.get()) fence->SetActive(false);
    });
  }
  RemoveMarker(index);
}

// Building order differs from list order: the miner (2) comes before the market (1). That is why
// the miner's case completes index 0 to open slot 1, and the market's case completes index 2 to
// open slot 3.
void TutorialManager::SetNextArrow(int index) {
  switch (index) {
    case kTownHallSlot:
      SetTutorialState(kBuiltTownHall);
      ShowSlot(kMineSlot, true);
      ShowArrow(kMineSlot);
      RemoveMarker(kTownHallSlot);
      break;
    case kMineSlot:
      SetTutorialState(kBuiltMine);
      BaseCompleted(kTownHallSlot, true);
      EventsController::RaiseShowArrowEvent(kMarketSlot);
      RemoveMarker(kMineSlot);
      break;
    case kMarketSlot:
      SetTutorialState(kBuiltMarket);
      BaseCompleted(kMineSlot, true);
      EventsController::RaiseShowArrowEvent(kBlacksmithSlot);
      RemoveMarker(kMarketSlot);
      break;
    // No BaseCompleted here: the count stays at 3 and the hospital stays hidden until
    // PlayerUsedBlacksmith. First the player is sent to empty the miner, which BulkDepositRock
    // detects.
    case kBlacksmithSlot:
      SetTutorialState(kBuiltBlacksmith);
      ShowArrowAt(kMineSlot, rockIcon, collectMinerRock.get());
      RemoveMarker(kBlacksmithSlot);
      break;
    case kHospitalSlot:
      BaseCompleted(kHospitalSlot, true);
      EventsController::RaiseShowArrowEvent(kFirstBarrackSlot);
      break;
    default:
      break;
  }
}

void TutorialManager::ReadyMarketTutorial(bool on) const {
  if (MarketPopupUI* market = marketUI.get()) market->ReadyTutorial(on);
}

void TutorialManager::ReadyBlacksmithTutorial(bool on) const {
  if (BlackSmithPopupUI* smith = blacksmithUI.get()) smith->ReadyTutorial(on);
}

// The miner has been emptied: sell the bricks at the market, and nowhere else meanwhile.
void TutorialManager::TutorialStateGoToMarketUpgrade() {
  SetTutorialState(kCollectedMine);
  BaseController* market = Slot(kMarketSlot);
  ShowArrowAt(kMarketSlot, interstIcon, market ? market->gameObject() : nullptr);
  RemoveMarker(kMineSlot);
  ShowUpgradeZone(kTownHallSlot, false);
  ShowUpgradeZone(kMineSlot, false);
  ShowUpgradeZone(kBlacksmithSlot, false);
  ReadyMarketTutorial(true);
}

// Coins in hand: spend them at the blacksmith.
void TutorialManager::TutorialStateGotoBlacksmith() {
  RemoveMarker(kMarketSlot);
  ReadyMarketTutorial(false);
  ReadyBlacksmithTutorial(true);
  SetTutorialState(kGotMarketGold);
  BaseController* smith = Slot(kBlacksmithSlot);
  ShowArrowAt(kBlacksmithSlot, interstIcon, smith ? smith->gameObject() : nullptr);
  ShowUpgradeZone(kTownHallSlot, false);
  ShowUpgradeZone(kMineSlot, false);
  // The step before hid this zone, so it has to be turned on again here or the player could not
  // reach the upgrade the arrow points at.
  ShowUpgradeZone(kBlacksmithSlot, true);
}

// In step 4 a deposit of 20 starts the market step and one of 19 changes nothing. In any other
// step the miner's arrow goes only above 100: a deposit of 100 leaves it, 101 removes it.
void TutorialManager::BulkDepositRock(int count) {
  if (count >= kMineCollectForStep && tutorialState == kBuiltBlacksmith)
    TutorialStateGoToMarketUpgrade();
  else if (count > kMineCollectClearsArrow)
    RemoveMarker(kMineSlot);
}

// Only coins that arrive in step 5 count. The call moves the step to 6, so later coins do not
// start the blacksmith step again.
void TutorialManager::PlayerGetCoin(int /*amount*/, Vector3 /*position*/) {
  if (tutorialState == kCollectedMine) TutorialStateGotoBlacksmith();
}

// The first damage or armor upgrade in step 6 ends the blacksmith lesson; the guard makes later
// ones pass without effect. It also gives back the town hall and miner zones that the two steps
// before had hidden.
void TutorialManager::PlayerUsedBlacksmith() {
  if (tutorialState != kGotMarketGold) return;
  ReadyBlacksmithTutorial(false);
  SetTutorialState(kUsedBlacksmith);
  RemoveMarker(kBlacksmithSlot);
  BaseCompleted(kBlacksmithSlot, true);
  ShowUpgradeZone(kTownHallSlot, true);
  ShowUpgradeZone(kMineSlot, true);
  EventsController::RaiseShowArrowEvent(kHospitalSlot);
}

// Raised every frame while the miner is full, so this only ever adds the one arrow.
void TutorialManager::AutoMinerFull() {
  // The test is on the whole map, not just the miner's key, so a full miner stays unmarked while
  // an arrow to something else is live. Since this is raised each frame, that also keeps it from
  // adding another.
  if (StoredState() > kGotMarketGold && arrowMarker.empty()) ShowArrowAt(kMineSlot, rockIcon, collectMinerRock.get());
}

// ---------------------------------------------------------------- arrows

void TutorialManager::ShowArrow(int index) {
  BaseController* slot = Slot(index);
  ShowArrowAt(index, emptyBaseIcon, slot ? slot->gameObject() : nullptr);
}

// Makes a guide arrow by copying the return-home marker under the same parent. A null location
// falls back to the slot at that index: without a collection point, the miner's arrow points at
// the miner's slot itself. With no original or no location, nothing is made and the key stays free
// for a later request.
void TutorialManager::ShowArrowAt(int index, const std::string& icon, GameObject* location) {
  auto live = arrowMarker.find(index);
  if (live != arrowMarker.end() && live->second) return;  // repeated requests never stack arrows
  ReturnHomeMarker* original = returnHomeMarker.get();
  if (!original) return;
  if (!location)
    if (BaseController* slot = Slot(index)) location = slot->gameObject();
  if (!location) return;  // an arrow needs somewhere to point

  GameObject* copy = world()->Instantiate(*original->gameObject(), original->transform()->parent());
  copy->name = "GuideArrow" + std::to_string(index);
  // The copy is switched on explicitly, so it does not depend on whether the original is active at
  // that moment.
  copy->SetActive(true);
  if (ReturnHomeMarker* arrow = copy->GetComponent<ReturnHomeMarker>()) {
    arrow->target = location;
    arrow->SetMarkerTo(true);
    arrow->SetHomeIcon(icon);
  }
  arrowMarker[index] = copy;
}

// The entry is erased even when its object is already gone; otherwise AutoMinerFull would never
// find the map empty again.
void TutorialManager::RemoveMarker(int index) {
  auto live = arrowMarker.find(index);
  if (live == arrowMarker.end()) return;
  if (GameObject* arrow = live->second.get()) {
    arrow->SetActive(false);
    world()->Destroy(arrow);
  }
  arrowMarker.erase(live);
}

// Switches the arrows without removing them, so they keep their targets while the rock marker has
// its turn. An arrow made while the player has no bricks shows until the next pass hides it.
void TutorialManager::SetAllMarker(bool enable) {
  for (auto& [key, arrow] : arrowMarker)
    if (GameObject* go = arrow.get()) Switch(go->GetComponent<ReturnHomeMarker>(), enable);
}

ReturnHomeMarker* TutorialManager::Arrow(int key) const {
  auto live = arrowMarker.find(key);
  GameObject* go = live == arrowMarker.end() ? nullptr : live->second.get();
  return go ? go->GetComponent<ReturnHomeMarker>() : nullptr;
}

// ---------------------------------------------------------------- the rock marker

Transform* TutorialManager::NearestRock(const Vector3& from) {
  Transform* nearest = nullptr;
  float best = 0;
  for (Transform* rock : RockController::RockList) {
    // Squared distances sort the same way as real ones and need no root: from the origin, a rock
    // at (3, 0, 4) scores 25 and beats one at (0, 0, 6) with 36.
    const float d = (rock->position() - from).SqrMagnitude();
    if (!nearest || d < best) {  // the earlier rock keeps a tie
      nearest = rock;
      best = d;
    }
  }
  return nearest;
}

// Either the guide arrows or the rock marker show, not both. Everything is set anew on each pass,
// so a change in bricks, step or nearest rock is picked up within 0.05 seconds and no event is
// needed.
void TutorialManager::UpdateRockMarker() {
  ReturnHomeMarker* marker = tutorialMarker.get();
  auto hideRockMarker = [marker] {
    if (!marker) return;
    marker->SetMarkerTo(false);
    marker->gameObject()->SetActive(false);
  };
  // Owned bricks go into the next slot; in the blacksmith step the coins matter, not bricks.
  if (PPController::GetRockCount() > 0 || tutorialState == kGotMarketGold) {
    hideRockMarker();
    SetAllMarker(true);
    return;
  }
  SetAllMarker(false);
  const DataManager* data = DataManager::Instance;
  const ALife* player = data ? data->playerLife.get() : nullptr;
  // A missing data manager or player ends up like an empty rock list: the marker is hidden and the
  // next pass tries again.
  Transform* rock = player ? NearestRock(player->transform()->position()) : nullptr;
  // Every rock used up: nothing to point at until the spawner brings one back.
  if (!rock) {
    hideRockMarker();
    return;
  }
  if (!marker) return;
  marker->gameObject()->SetActive(true);
  marker->SetMarkerTo(true);
  marker->target = rock->gameObject();
}

// ---------------------------------------------------------------- the battle and home

void TutorialManager::OnWaveStart() {
  if (GameObject* target = enemyBaseCollider.get()) target->SetActive(false);
  Switch(enemyBaseMarker.get(), false);
}

void TutorialManager::ShowEnemyBaseMarker(std::string /*msg*/, int eventType) {
  if (eventType != kWaveStartMessage) return;
  GameObject* target = enemyBaseCollider.get();
  if (target) target->SetActive(true);
  if (ReturnHomeMarker* marker = enemyBaseMarker.get()) {
    marker->target = target;
    marker->SetMarkerTo(true);
  }
}

// The chest is marked at once, but the way home opens only after seven seconds, and the marker
// comes on together with the trigger it leads to.
void TutorialManager::EnemyTowerFall() {
  if (ReturnHomeMarker* marker = chestMarker.get()) {
    marker->target = chestTarget;
    marker->SetMarkerTo(true);
  }
  Switch(enemyBaseMarker.get(), false);
  Helper::Wait(this, kHomeOpenDelay, [this] {
    ShowHomeTrigger(true);
    Switch(returnHomeMarker.get(), true);
  });
}

// Answers the event that OnTriggerEnterFromChild raises, and clears the battle markers in case the
// player went home without visiting them.
void TutorialManager::ReachHome() {
  Switch(enemyBaseMarker.get(), false);
  Switch(chestMarker.get(), false);
}

void TutorialManager::ShowHomeTrigger(bool show) const {
  if (Collider* c = returnHomeCollider.get()) c->gameObject()->SetActive(show);
}

void TutorialManager::OnTriggerEnterFromChild(Collider* other) {
  if (!PlayerController::IsPlayerCharacter(other->gameObject())) return;
  EventsController::RaiseReachHomeEvent();
  // Closed on the player's first contact; in this class only the delay in EnemyTowerFall opens it
  // again, so walking about at home does not unlock more slots.
  ShowHomeTrigger(false);
  Switch(returnHomeMarker.get(), false);
  // After the tutorial every won battle unlocks one more slot, up to the last kind.
  const int unlocked = PPController::GetCompleteBaseCount();
  // A count of 5 becomes 6 and shows slot 6. At 11 it becomes 12, past the last slot, and ShowSlot
  // ignores that index; at 12 nothing more happens.
  if (unlocked > kHospitalSlot && unlocked < kSlotCount) BaseCompleted(unlocked, false);
}

// Does nothing until the count reaches 5, that is, until the hospital is built. Here the count
// rises to 11 at most, while the level number goes up on each call that gets through. Both are
// written before the load, because the new scene's Awake reads the count.
void TutorialManager::GotoNextLevel() {
  const int unlocked = PPController::GetCompleteBaseCount();
  if (unlocked <= kHospitalSlot) return;
  if (unlocked < kSlotCount - 1) PPController::SetBaseCompleteCount(unlocked + 1);
  PPController::AddItem(PPKeys::LevelNo, 1);
  world()->LoadScene(kMainSceneIndex);
}

}  // namespace bf
