// The battle director of a level: both armies' spawners, the enemy base's layout, the wave
// countdown, the switch that lets soldiers fight, and the battle tick that steers every attacker
// every 2 s. It answers the level's turning points from the event hub: the enemy town hall falls,
// the player gets home, the player strikes an enemy building, the player falls or revives.
#pragma once

#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "battle/AINeededInfo.h"
#include "battle/SoldierSpawnInfo.h"
#include "core/GameTypes.h"
#include "platform/animation/tween.h"
#include "platform/scene/world.h"

namespace bf {

class AISpawner;
class ALife;
class NPCController;
class Text;
class UIGroup;

class AIManager : public Component {
 public:
  using SoldierList = std::remove_cvref_t<decltype(SoldierSpawnInfo::list)>;

  static inline AIManager* Instance = nullptr;

  static constexpr float kCountdown = 60;  // every wave countdown, whatever was asked for
  static constexpr float kCountdownDelay = 1;
  static constexpr float kPanelFade = 0.3f;
  static constexpr int kFreeUnitSecond = 10;
  static constexpr float kTickPeriod = 2;
  static constexpr float kCallUpDistance = 50;
  static constexpr int kFewAttackers = 5;  // below this a side's attack has run out
  static constexpr float kJetHeight = 5;   // where a jet is aimed at, above its position
  static constexpr float kBuildingSpread = 4;
  static constexpr float kVictoryDelay = 2;
  static constexpr float kVictoryDamage = 2000;
  static constexpr float kHomeLayoutDelay = 0.1f;
  static constexpr float kHomeCountdownDelay = 2;
  static constexpr int kEnemyBaseParts = 6;
  static constexpr int kShuffledParts = 3;

  Ref<UIGroup> attackUI;
  Ref<Text> attackTimer;
  Ref<GameObject> enemyTownHall;               // carries an ALife
  Ref<GameObject> playerTownHall;              // carries an ALife
  std::vector<Ref<GameObject>> playerBasePos;  // defences the enemy takes before the town hall
  Ref<GameObject> enemyBase;
  std::vector<Ref<SoldierSpawnInfo>> npcDataList;
  std::vector<Ref<SoldierSpawnInfo>> enemyDataList;  // indexed by NPCType
  bool startAttacking = false;
  Tween attackTimerTween;
  std::vector<Ref<NPCController>> allNPC;
  std::vector<Ref<NPCController>> allEnemy;
  std::vector<Ref<GameObject>> enemyBasePos;
  bool waveTimerStarted = false;
  Ref<AISpawner> aiSpawner;

  // Starts the wave countdown; it always lasts kCountdown, and a running one is left alone.
  void StartAttackIn(float timer);
  void StartAttack() { startAttacking = true; }
  void SetEnemyBase();
  void ShuffleEnemyBase();

  void OnHomeReach();
  void OnEnemyTowerFall();
  void PlayerAttackTownhall(Transform* player);
  void PlayerTownhallFall();
  void PlayerRevive();
  void EnemyAttackTownhall(Transform* enemy);

  // The battle tick: one pass, then the wait before the next.
  Wait Tick();
  void RemoveDeadNPC();
  void RemoveFromList(SoldierList& list);
  void AITickForSoldiers(SoldierList& soldierList, const AINeededInfo& aiInfo);
  // Sends every soldier of the list to its slot on the path under pathPoint, in the given state.
  void MoveNPC(Transform* pathPoint, SoldierList& myList, NPCState state);

  // What the countdown shows now (kCountdown before it starts, 0 once over), for the console.
  float CountdownValue() const { return countdownValue_; }
  // "Next Wave : 42.7".
  static std::string CountdownText(float value);
  static void WriteCountdownText(float value, std::string& out);  // in place, keeping out's buffer

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void AttackTimerEnable();
  void OnCountdownUpdate();
  void OnCountdownComplete();
  void StartRoutines();
  void FadePanel(float to);
  void GatherAttackers(const std::vector<Ref<SoldierSpawnInfo>>& spawners, std::vector<Ref<NPCController>>& out);
  void CallUpDefenders(std::vector<Ref<NPCController>>& defenders, const std::vector<Ref<NPCController>>& attackers,
                       const std::vector<Ref<SoldierSpawnInfo>>& spawners, NPCType answersJetsWith);
  static void AnswerWithTwo(const std::vector<Ref<SoldierSpawnInfo>>& spawners, Transform* attacker,
                            std::vector<Ref<NPCController>>& scratch);
  static BezierCurve* PathUnder(Transform* line);
  static ALife* LifeOf(const Ref<GameObject>& go);

  float countdownValue_ = kCountdown;
  bool freeUnitAnnounced_ = false;
  Tween panelFade_;
  RoutineHandle tickRoutine_;
  std::vector<Ref<NPCController>> gathered_;  // scratch of the call-ups, reused every pass
};

}  // namespace bf
