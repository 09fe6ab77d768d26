/*
 * Registers console commands that report on a battle, and one that stages a fight. Each command
 * finds the battle director anew when it runs, and the reports walk the director's two spawner
 * lists, one per side, to build their text without changing the battle. Staging does change it: it
 * spawns soldiers through those same spawners, fills the arrow pool, ends the countdown and sends
 * both armies to their attack lines before it calls StartAttack. Empty references met while
 * walking the lists are skipped.
 */
#include "battle/BattleConsole.h"

#include <algorithm>
#include <array>

#include "battle/AIManager.h"
#include "battle/BowAttack.h"
#include "battle/HorseAttack.h"
#include "battle/NPCController.h"
#include "battle/NavmeshMovement.h"
#include "core/ALife.h"
#include "core/PPController.h"
#include "platform/console/console.h"
#include "platform/scene/navigation_components.h"

namespace bf {

namespace {

// A state's index here is its column in ArmyText's table, and the order here is the order in which
// states are printed.
constexpr std::array<NPCState, 5> kStates = {NPCState::Awake, NPCState::Ready, NPCState::Attacking, NPCState::Override,
                                             NPCState::Dead};

// Tallies soldiers into a kind by state table in one pass, then prints the grand total followed by
// the kinds that have soldiers. A soldier whose state is not in kStates would count in the total
// but in no kind.
std::string ArmyText(const std::vector<Ref<SoldierSpawnInfo>>& spawners) {
  int counts[kNPCTypeCount][kStates.size()] = {};
  int total = 0;
  for (const Ref<SoldierSpawnInfo>& s : spawners) {
    if (!s) continue;
    for (const Ref<NPCController>& r : s->list) {
      const NPCController* c = r.get();
      if (!c) continue;
      const int kind = static_cast<int>(c->npcType);
      // The kind is used as an array index below, so a value outside the table is dropped before
      // it can be counted, even in the total.
      if (kind < 0 || kind >= kNPCTypeCount) continue;
      // The death flag outranks the state, which may still hold what the soldier was doing when it
      // fell.
      const NPCState state = c->isDead ? NPCState::Dead : c->state;
      for (size_t k = 0; k < kStates.size(); ++k)
        if (kStates[k] == state) ++counts[kind][k];
      ++total;
    }
  }
  std::string out = std::to_string(total);
  for (int kind = 0; kind < kNPCTypeCount; ++kind) {
    int inKind = 0;
    for (int n : counts[kind]) inKind += n;
    if (inKind == 0) continue;
    out += " " + std::string(EnumName(static_cast<NPCType>(kind))) + " " + std::to_string(inKind) + " (";
    bool first = true;
    for (size_t k = 0; k < kStates.size(); ++k) {
      if (counts[kind][k] == 0) continue;
      out += (first ? "" : " ") + std::string(EnumName(kStates[k])) + " " + std::to_string(counts[kind][k]);
      first = false;
    }
    out += ")";
  }
  return out;
}

// One line per soldier of one army: "Swordsman Attacking hp 40 at 1.5,0,-3.2 to 0,0,80", the
// destination left out while it stands without one, "Dead" for the fallen.
std::string SoldierLines(const std::vector<Ref<SoldierSpawnInfo>>& spawners) {
  std::string out;
  for (const Ref<SoldierSpawnInfo>& s : spawners) {
    if (!s) continue;
    for (const Ref<NPCController>& r : s->list) {
      const NPCController* c = r.get();
      if (!c) continue;
      std::string line = std::string(EnumName(c->npcType)) + " " + (c->isDead ? "Dead" : EnumName(c->state));
      if (const ALife* life = c->life.get()) line += " hp " + std::to_string(life->Health());
      line += " at " + FormatConsoleVector(c->transform()->position());
      const NavmeshMovement* move = c->navmeshMovement.get();
      const NavMeshAgent* agent = move ? move->agent.get() : nullptr;
      // A destination is printed only for an enabled agent that has a path, so a soldier in the
      // air or standing still shows just its position.
      if (agent && agent->enabled() && agent->hasPath()) line += " to " + FormatConsoleVector(agent->destination());
      out += (out.empty() ? "" : "\n") + line;
    }
  }
  return out.empty() ? "(none)" : out;
}

// Returns the first spawner of this kind that has a template to spawn from, or null. The pointer
// is borrowed from the list, so it must not be kept beyond the spawner's life.
SoldierSpawnInfo* SpawnerOf(const std::vector<Ref<SoldierSpawnInfo>>& spawners, NPCType kind) {
  for (const Ref<SoldierSpawnInfo>& s : spawners)
    if (s && s->npcType == kind && s->soldierTemplate) return s.get();
  return nullptr;
}

// Fields count soldiers of each side from the spawners' own templates, in a block of ranks behind
// the side's defend line, fills the arrow pool for their bows, and starts the fight as the end of a
// countdown does: every soldier marches to its side's attack line. The same battle for a
// designer's look and for a benchmark.
std::string StageBattle(AIManager& d, int count, const std::string& kinds) {
  std::vector<NPCType> cycle;
  if (kinds == "mixed") {
    cycle = {NPCType::Swordsman, NPCType::Archer, NPCType::Horseman};
  } else {
    // Any other word must match an enum name exactly, and gives a cycle of one kind.
    for (const auto& [name, value] : EnumNames<NPCType>::Get())
      if (kinds == name) cycle.push_back(static_cast<NPCType>(value));
  }
  // The empty string is the signal for an unknown kind; the command turns it into an error.
  // Nothing has been spawned or stopped at this point.
  if (cycle.empty()) return "";
  constexpr int kPerRow = 25;
  constexpr float kSpacing = 1.2f;
  int fielded[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    const std::vector<Ref<SoldierSpawnInfo>>& spawners = side == 0 ? d.npcDataList : d.enemyDataList;
    for (int i = 0; i < count; ++i) {
      // Kinds alternate by index: with "mixed", soldiers 0, 1, 2 and 3 are Swordsman, Archer,
      // Horseman and Swordsman again.
      SoldierSpawnInfo* s = SpawnerOf(spawners, cycle[static_cast<size_t>(i) % cycle.size()]);
      // A side that has no spawner for the wanted kind fields a swordsman in its place. Without
      // that spawner either, the side stops here and the other side is still fielded.
      if (!s) s = SpawnerOf(spawners, NPCType::Swordsman);
      if (!s) break;
      BezierCurve* line = s->DefendPath();
      NPCController* c = s->SpawnNPC(1, count);
      if (!c) break;
      // The block is centred on the halfway point of the defend line. Without a line, each soldier
      // is offset from its own spawn position instead.
      const Vector3 middle = line ? line->path().GetPointAtFraction(0.5f) : c->transform()->position();
      const float back = s->isEnemy ? 1.0f : -1.0f;  // the player's side faces +z
      // Columns 0 to 24 are centred on the middle: (0 - 12) * 1.2 = -14.4 on the left and (24 -
      // 12) * 1.2 = 14.4 on the right.
      const float x = (static_cast<float>(i % kPerRow) - 0.5f * (kPerRow - 1)) * kSpacing;
      // Ranks start 2 units behind the line and stand 1.2 apart. Soldier 30 is in rank 1, so it
      // stands 3.2 back: z -3.2 for the player's side, +3.2 for the enemy.
      const float z = back * (2.0f + static_cast<float>(i / kPerRow) * kSpacing);
      if (NavMeshAgent* agent = c->GetComponent<NavMeshAgent>()) agent->Warp(middle + Vector3{x, 0, z});
      ++fielded[side];
    }
  }
  // The arrows such an army has in the air at once, made now and handed to the pool, as a long
  // battle would have left them: the fight that follows draws on warm pools.
  std::vector<std::pair<const GameObject*, int>> bows;
  // Counts bows per arrow template over the whole lists, so archers that were already on the field
  // before the staging get their arrows too.
  for (const std::vector<Ref<SoldierSpawnInfo>>* list : {&d.npcDataList, &d.enemyDataList})
    for (const Ref<SoldierSpawnInfo>& s : *list) {
      if (!s) continue;
      for (const Ref<NPCController>& c : s->list) {
        const GameObject* arrow = nullptr;
        if (const BowAttack* b = c ? c->GetComponent<BowAttack>() : nullptr) arrow = b->arrowTemplate.get();
        if (const HorseAttack* h = c ? c->GetComponent<HorseAttack>() : nullptr) arrow = h->arrowTemplate.get();
        if (!arrow) continue;
        auto at = std::find_if(bows.begin(), bows.end(), [arrow](const auto& b) { return b.first == arrow; });
        if (at == bows.end())
          bows.emplace_back(arrow, 1);
        else
          ++at->second;
      }
    }
  ObjectPool& pool = d.world()->pool();
  std::vector<GameObject*> made;
  // Here count is the number of bows that share this template and hides the parameter of the same
  // name.
  for (const auto& [arrow, count] : bows) {
    made.clear();
    // The arrows are all taken out before the first goes back. Returning each one at once would
    // let the next Spawn reuse it, and the pool would not grow. Forty bows at five arrows each
    // make 200. They appear far below the field.
    for (int i = 0; i < count * kArrowsPerBow; ++i)
      made.push_back(pool.Spawn(*arrow, {0, -1000, 0}, Quaternion::identity()));
    for (GameObject* go : made) pool.Return(go);
  }

  // A countdown left running would carry on into a fight that has already begun. Clearing
  // waveTimerStarted as well makes BattleStateLine show "-" for it.
  if (d.attackTimerTween.IsActive()) d.attackTimerTween.Kill();
  d.waveTimerStarted = false;
  for (const std::vector<Ref<SoldierSpawnInfo>>* list : {&d.enemyDataList, &d.npcDataList})
    for (const Ref<SoldierSpawnInfo>& s : *list)
      if (s && s->attackLine) d.MoveNPC(s->attackLine->transform(), s->list, NPCState::Attacking);
  d.StartAttack();
  // The numbers are those really fielded, which can be lower than asked when a spawner is missing
  // or returns no soldier.
  return "staged " + std::to_string(fielded[0]) + " player and " + std::to_string(fielded[1]) + " enemy soldiers";
}

// Sums the spawners' own counters instead of looking for dead soldiers in the lists, because the
// fallen are cleared out of those lists.
int Fallen(const std::vector<Ref<SoldierSpawnInfo>>& spawners) {
  int n = 0;
  for (const Ref<SoldierSpawnInfo>& s : spawners)
    if (s) n += s->fallen;
  return n;
}

}  // namespace

std::string BattleStateLine(const AIManager& d) {
  std::string countdown = "-";
  if (d.waveTimerStarted) {
    // Rounds to a tenth by adding half and cutting off: 42.68 becomes 427.3, then 427, then 42.7.
    countdown = FormatConsoleFloat(static_cast<float>(static_cast<int>(d.CountdownValue() * 10.0f + 0.5f)) / 10.0f);
    // A tween that is active but not playing is a frozen countdown; one that has ended is not
    // active and gets no suffix.
    if (d.attackTimerTween.IsActive() && !d.attackTimerTween.IsPlaying()) countdown += " paused";
  }
  return "level " + std::to_string(PPController::GetItem(PPKeys::LevelNo)) + " countdown " + countdown + " player " +
         ArmyText(d.npcDataList) + " enemy " + ArmyText(d.enemyDataList) + " fight " +
         (d.startAttacking ? "on" : "off");
}

// The handlers keep a reference to world, so it must outlive their registration. The director is
// not captured, which lets the commands be registered before a scene has one.
void RegisterBattleCommands(Console& console, World& world) {
  console.Register("state", "state", [&world](const ConsoleArgs&) {
    const AIManager* d = AIManager::Instance;
    // The global instance may be missing or belong to another world, so it is used only when its
    // world matches; otherwise this world is searched.
    if (!d || d->world() != &world) d = world.FindObjectOfType<AIManager>();
    if (!d) return ConsoleResult::Error("no battle director in the scene");
    return ConsoleResult::Ok(BattleStateLine(*d));
  });
  // "player N enemy M": the soldiers each side lost since the scene loaded.
  console.Register("losses", "losses", [&world](const ConsoleArgs& a) {
    if (a.count() != 0) return ConsoleResult::Error("takes no arguments");
    const AIManager* d = AIManager::Instance;
    if (!d || d->world() != &world) d = world.FindObjectOfType<AIManager>();
    if (!d) return ConsoleResult::Error("no battle director in the scene");
    return ConsoleResult::Ok("player " + std::to_string(Fallen(d->npcDataList)) + " enemy " +
                             std::to_string(Fallen(d->enemyDataList)));
  });
  console.Register("army", "army player|enemy", [&world](const ConsoleArgs& a) {
    if (a.count() != 1 || (a[0] != "player" && a[0] != "enemy"))
      return ConsoleResult::Error("expected player or enemy");
    const AIManager* d = AIManager::Instance;
    if (!d || d->world() != &world) d = world.FindObjectOfType<AIManager>();
    if (!d) return ConsoleResult::Error("no battle director in the scene");
    return ConsoleResult::Ok(SoldierLines(a[0] == "player" ? d->npcDataList : d->enemyDataList));
  });
  console.Register("army stage", "army stage N [Swordsman|Archer|Horseman|mixed]", [&world](const ConsoleArgs& a) {
    int count = 0;
    // The argument count is tested first, so a[0] is read only when it exists. Zero and negative
    // numbers are refused here, and StageBattle relies on a positive count.
    if (a.count() < 1 || a.count() > 2 || !ParseConsoleInt(a[0], count) || count < 1)
      return ConsoleResult::Error("expected a number of soldiers a side, then a kind or mixed");
    AIManager* d = AIManager::Instance;
    if (!d || d->world() != &world) d = world.FindObjectOfType<AIManager>();
    if (!d) return ConsoleResult::Error("no battle director in the scene");
    const std::string line = StageBattle(*d, count, a.count() == 2 ? std::string(a[1]) : "Swordsman");
    if (line.empty()) return ConsoleResult::Error("unknown soldier kind '" + std::string(a[1]) + "'");
    return ConsoleResult::Ok(line);
  });
}

}  // namespace bf
