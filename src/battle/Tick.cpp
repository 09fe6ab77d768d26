// The battle tick of the director: every 2 s it clears the fallen out of the spawners' lists and,
// while the fight is on, gives every attacker of both armies one order, calls up resting
// defenders when only one side attacks, and starts the next countdown when an attack ran out.
#include <algorithm>

#include "battle/AIManager.h"
#include "battle/NPCController.h"
#include "core/ALife.h"
#include "platform/base/random.h"
#include "platform/scene/navigation_components.h"

namespace bf {

namespace {

bool Is(const NPCController* c, NPCType type) { return c && c->npcType == type; }

}  // namespace

void AIManager::MoveNPC(Transform* pathPoint, SoldierList& myList, NPCState state) {
  BezierCurve* path = PathUnder(pathPoint);
  for (const Ref<NPCController>& r : myList) {
    NPCController* s = r.get();
    if (!s) continue;
    s->DisableAttack();
    s->state = state;
    s->SetPositionOnPath(path);
  }
}

void AIManager::RemoveFromList(SoldierList& list) {
  // The list keeps its room: the next soldiers of the kind fill it without reallocating.
  for (size_t i = list.size(); i-- > 0;) {
    NPCController* s = list[i].get();
    // A soldier whose object is already gone counts as fallen too (its corpse outlived a freeze).
    const bool fallen = !s || (s->life && s->life->Health() <= 0);
    if (!fallen) continue;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void AIManager::RemoveDeadNPC() {
  for (const Ref<SoldierSpawnInfo>& s : enemyDataList)
    if (s) RemoveFromList(s->list);
  for (const Ref<SoldierSpawnInfo>& s : npcDataList)
    if (s) RemoveFromList(s->list);
}

void AIManager::GatherAttackers(const std::vector<Ref<SoldierSpawnInfo>>& spawners,
                                std::vector<Ref<NPCController>>& out) {
  out.clear();
  // Room for every soldier at once: one reallocation when an army outgrows it, not one per doubling.
  size_t soldiers = 0;
  for (const Ref<SoldierSpawnInfo>& s : spawners)
    if (s) soldiers += s->list.size();
  out.reserve(soldiers);
  for (const Ref<SoldierSpawnInfo>& s : spawners) {
    if (!s) continue;
    for (const Ref<NPCController>& c : s->list)
      if (c && c->state == NPCState::Attacking) out.push_back(c);
  }
}

void AIManager::AITickForSoldiers(SoldierList& soldierList, const AINeededInfo& aiInfo) {
  const std::span<const Ref<NPCController>> opponents = aiInfo.opponentList;
  const size_t count = opponents.size();
  size_t cursor = 0;  // shared by the whole list: attackers take the opponents in turn
  for (const Ref<NPCController>& r : soldierList) {
    NPCController* s = r.get();
    if (!s || s->state != NPCState::Attacking) continue;
    s->DisableAttack();
    if (count > 0) {
      if (s->npcType == NPCType::Fighter) {
        // Jets go for jets first.
        for (size_t k = 0; k < count; ++k)
          if (Is(opponents[k].get(), NPCType::Fighter)) {
            cursor = k;
            break;
          }
      }
      NPCController* t = opponents[cursor % count].get();
      if (t && t->npcType == NPCType::Fighter) {
        if (s->npcType == NPCType::Fighter || s->npcType == NPCType::Archer) {
          s->DoAttack(t->transform()->position() + Vector3(0, kJetHeight, 0));
          ++cursor;
          continue;
        }
        // Nothing on the ground reaches a jet: this one takes the buildings, and the next
        // soldier is given the same jet.
      } else if (t) {
        s->DoAttack(t->transform()->position());
        ++cursor;
        continue;
      }
    }
    ALife* building = aiInfo.opponentTownHall;
    if (building && building->Health() > 0 && !waveTimerStarted) {
      s->DoAttack(building->transform()->position() + GlobalRandom().InsideUnitSphere() * kBuildingSpread);
    } else {
      s->SetPositionOnPath(aiInfo.retreatPath);
    }
  }
}

void AIManager::CallUpDefenders(std::vector<Ref<NPCController>>& defenders,
                                const std::vector<Ref<NPCController>>& attackers,
                                const std::vector<Ref<SoldierSpawnInfo>>& spawners, NPCType answersJetsWith) {
  // The resting defenders join the list; those of the kind that can reach a jet are kept apart.
  gathered_.clear();
  for (const Ref<SoldierSpawnInfo>& s : spawners) {
    if (!s) continue;
    for (const Ref<NPCController>& c : s->list) {
      if (!c || c->state != NPCState::Ready) continue;
      defenders.push_back(c);
      if (c->npcType == answersJetsWith) gathered_.push_back(c);
    }
  }
  size_t nextJetAnswer = 0;
  const size_t pairs = std::min(defenders.size(), attackers.size());
  // Soldiers are paired by their places in the two lists, not by who is nearest.
  for (size_t j = 0; j < pairs; ++j) {
    NPCController* d = defenders[j].get();
    NPCController* a = attackers[j].get();
    if (!d || !a) continue;
    if (Vector3::Distance(d->transform()->position(), a->transform()->position()) >= kCallUpDistance) continue;
    if (a->npcType == NPCType::Fighter && nextJetAnswer < gathered_.size()) {
      if (NPCController* answer = gathered_[nextJetAnswer].get()) answer->state = NPCState::Attacking;
      ++nextJetAnswer;
    } else {
      d->state = NPCState::Attacking;
    }
  }
}

Wait AIManager::Tick() {
  RemoveDeadNPC();
  if (!startAttacking) return Wait::Seconds(kTickPeriod);

  GatherAttackers(npcDataList, allNPC);
  GatherAttackers(enemyDataList, allEnemy);
  const size_t n = allNPC.size();
  const size_t e = allEnemy.size();

  // The enemy takes the player's defences in order, then the town hall. A slot the tutorial has
  // not unlocked yet is out of the level, whatever health its tower was given in the scene.
  AINeededInfo enemyOrders;
  enemyOrders.opponentList = allNPC;
  enemyOrders.opponentTownHall = LifeOf(playerTownHall);
  for (size_t i = 0; i < 3 && i < playerBasePos.size(); ++i)
    if (ALife* l = LifeOf(playerBasePos[i]); l && l->gameObject()->activeInHierarchy() && l->Health() > 0) {
      enemyOrders.opponentTownHall = l;
      break;
    }

  // The same aiming points on buildings every pass, without disturbing anyone else's draws.
  const Random::State saved = GlobalRandom().GetState();
  GlobalRandom().InitState(0);

  for (const Ref<SoldierSpawnInfo>& s : enemyDataList) {
    if (!s) continue;
    enemyOrders.retreatPath = s->DefendPath();
    AITickForSoldiers(s->list, enemyOrders);
  }

  AINeededInfo playerOrders;
  playerOrders.opponentList = allEnemy;
  playerOrders.opponentTownHall = LifeOf(enemyTownHall);
  for (size_t i = 0; i < 2 && i < enemyBasePos.size(); ++i)
    if (ALife* l = LifeOf(enemyBasePos[i]); l && l->Health() > 0) {
      playerOrders.opponentTownHall = l;
      break;
    }
  for (const Ref<SoldierSpawnInfo>& s : npcDataList) {
    if (!s) continue;
    playerOrders.retreatPath = s->DefendPath();
    AITickForSoldiers(s->list, playerOrders);
  }

  if (n == 0 && e == 0 && !waveTimerStarted) {
    StartAttackIn(kCountdown);
  } else if (e == 0) {
    // The player attacks (or a countdown runs): the enemy calls up defenders; jets are answered
    // by its own jets.
    CallUpDefenders(allEnemy, allNPC, enemyDataList, NPCType::Fighter);
    if (n < kFewAttackers && !waveTimerStarted) StartAttackIn(kCountdown);
  } else if (n == 0 && !waveTimerStarted) {
    // The enemy attacks: the player calls up defenders; jets are answered by archers.
    CallUpDefenders(allNPC, allEnemy, npcDataList, NPCType::Archer);
    if (e < kFewAttackers) StartAttackIn(kCountdown);
  }

  GlobalRandom().SetState(saved);
  return Wait::Seconds(kTickPeriod);
}

}  // namespace bf
