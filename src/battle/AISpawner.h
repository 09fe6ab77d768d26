// Tops both armies up, twice a second, at most one soldier per kind per pass: the player's to the
// counts the player owns, the enemy's to the size the level asks for. The battle director starts
// the routine and stops it (StopAllRoutines on this component) when the player falls.
#pragma once

#include <span>
#include <vector>

#include "platform/scene/object.h"
#include "platform/scene/world.h"

namespace bf {

class SoldierSpawnInfo;

class AISpawner : public Component {
 public:
  static constexpr float kPassPeriod = 0.5f;

  bool keepEnemySpawning = true;  // false: the enemy army is not topped up

  // State of the running pass, per spawner in array order (seconds since the level's load):
  // the last spawn of each kind, or the last pass that held its timer.
  std::vector<float> currNPCTime;
  std::vector<float> currEnemyTime;
  std::vector<int> lastNPCCount;  // the player spawner's army measured before the last wait

  // Starts the routine on this component, afresh. npcDataList: the player's spawners in any order;
  // enemyDataList: the enemy's, entry j for soldier kind j.
  RoutineHandle Spawner(std::span<const Ref<SoldierSpawnInfo>> npcDataList,
                        std::span<const Ref<SoldierSpawnInfo>> enemyDataList);

  // The interval between two enemy spawns of a kind at this level: spawnTime plus what is left of
  // spawnTime - 1 after a tenth of a second per level.
  static float EnemyInterval(float spawnTime, int level);

 private:
  void Begin();
  void MeasurePlayerArmy();
  void Pass();

  std::vector<Ref<SoldierSpawnInfo>> npc_;
  std::vector<Ref<SoldierSpawnInfo>> enemy_;
};

}  // namespace bf
