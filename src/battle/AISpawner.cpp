/*
 * Refills both armies from one repeating routine. Spawner copies the lists, resets the timers and
 * starts the routine, whose passes compare soldiers present with soldiers wanted and spawn when a
 * kind's interval has run out. The player's side is judged by the count taken at the end of the
 * previous step, the enemy's by a live count.
 */
#include "battle/AISpawner.h"

#include <algorithm>

#include "battle/SoldierSpawnInfo.h"
#include "core/DataManager.h"
#include "core/EventsController.h"
#include "core/PPController.h"

namespace bf {

BF_REGISTER_COMPONENT(AISpawner) {
  r.Field("keepEnemySpawning", &AISpawner::keepEnemySpawning);
  r.Field("currNPCTime", &AISpawner::currNPCTime);
  r.Field("currEnemyTime", &AISpawner::currEnemyTime);
  r.Field("lastNPCCount", &AISpawner::lastNPCCount);
}

namespace {

// Present in the army: on the line, fallen but not yet cleared, or still arriving.
int Present(const SoldierSpawnInfo& s) { return static_cast<int>(s.list.size()) + s.ArrivingCount(); }

}  // namespace

float AISpawner::EnemyInterval(float spawnTime, int level) {
  // With a spawnTime of 5, level 10 gives max(5, 10 - 1 - 1) = 8 seconds and level 40 gives 5;
  // from there on spawnTime is the floor.
  return std::max(spawnTime, 2.0f * spawnTime - 1.0f - 0.1f * static_cast<float>(level));
}

RoutineHandle AISpawner::Spawner(std::span<const Ref<SoldierSpawnInfo>> npcDataList,
                                 std::span<const Ref<SoldierSpawnInfo>> enemyDataList) {
  npc_.assign(npcDataList.begin(), npcDataList.end());
  enemy_.assign(enemyDataList.begin(), enemyDataList.end());
  Begin();
  int phase = 0;
  return world()->StartRoutine(this, [this, phase]() mutable {
    // The first call only waits, the second announces the timers and measures the army, and the
    // third, about a second after the start, runs the first Pass. So Pass never sees the zero
    // counts set by Begin.
    if (phase == 0) {
      phase = 1;
      return Wait::Seconds(kPassPeriod);
    }
    if (phase == 1) {
      phase = 2;
      // Each barrack's timer starts its first interval.
      for (const Ref<SoldierSpawnInfo>& s : npc_)
        if (s) EventsController::RaiseSoldierSpawnStart(s->npcType, s->spawnTime);
    } else {
      Pass();
    }
    MeasurePlayerArmy();
    return Wait::Seconds(kPassPeriod);
  });
}

void AISpawner::Begin() {
  // Timers start at the present time, not at zero, so the first soldier of each kind also waits a
  // full interval.
  const float now = Time::timeSinceLevelLoad();
  currNPCTime.assign(npc_.size(), now);
  currEnemyTime.assign(enemy_.size(), now);
  lastNPCCount.assign(npc_.size(), 0);
}

void AISpawner::MeasurePlayerArmy() {
  for (size_t i = 0; i < npc_.size(); ++i)
    if (const SoldierSpawnInfo* s = npc_[i].get()) lastNPCCount[i] = Present(*s);
}

void AISpawner::Pass() {
  const float now = Time::timeSinceLevelLoad();
  int total = 0;
  for (size_t i = 0; i < npc_.size(); ++i) {
    SoldierSpawnInfo* s = npc_[i].get();
    if (!s) continue;
    const int owned = PPController::GetBothSoldierCount(s->npcType);
    if (lastNPCCount[i] < owned && now - currNPCTime[i] >= s->spawnTime) {
      currNPCTime[i] = now;
      s->SpawnNPC(1, owned);
      // With 5 owned and 3 measured, this spawn makes 4, so another interval is announced; with 4
      // measured the kind is now complete and no timer is shown.
      if (lastNPCCount[i] + 1 < owned) EventsController::RaiseSoldierSpawnStart(s->npcType, s->spawnTime);
    }
    // A complete kind holds its timer: the next missing soldier comes a full interval after the
    // last pass that saw it complete, not at once.
    if (owned == lastNPCCount[i]) currNPCTime[i] = now;
    total += owned;
  }
  PPController::SetItem(PPKeys::TotalSoldier, total);

  // Must stay below the player's part, which goes on while the enemy is held.
  if (!keepEnemySpawning) {
    // Held: the enemy's timers restart from the moment spawning resumes.
    std::fill(currEnemyTime.begin(), currEnemyTime.end(), now);
    return;
  }
  const DataManager* data = DataManager::Instance;
  const int level = PPController::GetItem(PPKeys::LevelNo);
  for (size_t j = 0; j < enemy_.size(); ++j) {
    SoldierSpawnInfo* s = enemy_[j].get();
    if (!s) continue;
    // The index itself is the soldier kind, so the order of enemy_ matters; without a DataManager
    // nothing is wanted and nothing spawns.
    const int wanted = data ? data->GetCurrentSoliderCount(static_cast<NPCType>(j)) : 0;
    if (Present(*s) < wanted && now - currEnemyTime[j] >= EnemyInterval(s->spawnTime, level)) {
      currEnemyTime[j] = now;
      s->SpawnNPC(1, wanted);
    }
  }
}

}  // namespace bf
