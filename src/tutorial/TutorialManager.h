// The first-level guide and the level-to-level steering that follows it. It decides which building
// slots exist (one more for each step of the tutorial, then one per won battle), points the player
// at the next thing to do with on-screen arrows, points at the nearest rock whenever the player has
// no bricks, marks the enemy base, the reward chest and the way home during a battle, and opens the
// home trigger that ends a won battle.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/scene/physics_components.h"
#include "platform/scene/world.h"

namespace bf {

class BaseController;
class BlackSmithPopupUI;
class MarketPopupUI;
class NavMeshSurface;
class ReturnHomeMarker;

class TutorialManager : public Component {
 public:
  // Steps, as stored under "TutorialState".
  static constexpr int kBuiltTownHall = 1;
  static constexpr int kBuiltMine = 2;
  static constexpr int kBuiltMarket = 3;
  static constexpr int kBuiltBlacksmith = 4;
  static constexpr int kCollectedMine = 5;
  static constexpr int kGotMarketGold = 6;
  static constexpr int kUsedBlacksmith = 7;
  static constexpr int kBuiltHospital = 8;
  static constexpr int kBuiltFirstBarrack = 9;

  // Slot positions in baseList, which follows BaseType order.
  static constexpr int kTownHallSlot = 0;
  static constexpr int kMarketSlot = 1;
  static constexpr int kMineSlot = 2;  // also the key of the arrow to the miner's collection point
  static constexpr int kBlacksmithSlot = 3;
  static constexpr int kHospitalSlot = 4;
  static constexpr int kFirstBarrackSlot = 5;
  static constexpr int kSlotCount = 12;  // building kinds

  static constexpr int kMineCollectForStep = 20;  // one deposit this big counts as collecting the miner
  static constexpr int kMineCollectClearsArrow = 100;
  static constexpr float kUnlockDelay = 0.5f;
  static constexpr float kFenceDelay = 3.0f;
  static constexpr float kHomeOpenDelay = 7.0f;
  static constexpr float kRockMarkerFirstWait = 1.0f;
  static constexpr float kRockMarkerPeriod = 0.05f;
  static constexpr int kRockMarkerLastUnlock = 9;  // the loop runs while no more slots than this are unlocked
  static constexpr float kCountdownAsked = 180;    // the director makes every countdown 60 s anyway
  static constexpr int kWaveStartMessage = 0;

  // Scene data.
  std::vector<Ref<BaseController>> baseList;  // entry i: the slot of BaseType i
  Ref<NavMeshSurface> navMeshSurface;
  Ref<GameObject> bridgeFence;
  std::string emptyBaseIcon;               // arrows to a slot
  std::string interstIcon;                 // arrows to the market and the blacksmith
  std::string rockIcon;                    // the arrow to the miner's collection point
  Ref<ReturnHomeMarker> returnHomeMarker;  // points home; every guide arrow is a copy of it
  Ref<Collider> returnHomeCollider;        // the home trigger, on a child whose contacts are relayed here
  Ref<ReturnHomeMarker> enemyBaseMarker;
  Ref<GameObject> enemyBaseCollider;     // what the enemy-base marker points at; the player switches it off there
  Ref<ReturnHomeMarker> tutorialMarker;  // the rock marker
  Ref<ReturnHomeMarker> chestMarker;
  Ref<GameObject> chestTarget;
  Ref<GameObject> collectMinerRock;  // the miner's collection point
  Ref<MarketPopupUI> marketUI;
  Ref<BlackSmithPopupUI> blacksmithUI;

  // State.
  std::map<int, Ref<GameObject>> arrowMarker;  // live guide arrows by key
  int tutorialState = 0;

  // Arrows.
  void ShowArrow(int index);
  void ShowArrowAt(int index, const std::string& icon, GameObject* location);
  void RemoveMarker(int index);
  void SetAllMarker(bool enable);
  ReturnHomeMarker* Arrow(int key) const;

  // Stores index + 1 under "BaseCompleted" and shows that slot a moment later.
  void BaseCompleted(int index, bool removeMarker);
  void SetTutorialState(int step);
  // Goes on to the next level through a fresh load of the main scene, once the tutorial is done.
  void GotoNextLevel();

  // Event handlers.
  void BaseCreated(int index);
  void EnemyTowerFall();
  void ShowEnemyBaseMarker(std::string msg, int eventType);
  void OnWaveStart();
  void ReachHome();
  void BulkDepositRock(int count);
  void PlayerGetCoin(int amount, Vector3 position);
  void PlayerUsedBlacksmith();
  void AutoMinerFull();
  void OnTriggerEnterFromChild(Collider* other);

  // One pass of the rock marker: the arrows while the player owns bricks, else the nearest rock.
  void UpdateRockMarker();
  // The standing rock nearest to the player, or null.
  static Transform* NearestRock(const Vector3& from);

  static int StoredState();
  static bool SlotUnlocked(int index);

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  BaseController* Slot(int index) const;
  void ShowSlot(int index, bool show) const;
  void ShowUpgradeZone(int index, bool show) const;
  void SetNextArrow(int index);
  void TutorialStateGoToMarketUpgrade();
  void TutorialStateGotoBlacksmith();
  void ReadyMarketTutorial(bool on) const;
  void ReadyBlacksmithTutorial(bool on) const;
  void RestoreStep();
  void ShowHomeTrigger(bool show) const;
};

}  // namespace bf
