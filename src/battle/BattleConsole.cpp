#include "battle/BattleConsole.h"

#include <array>

#include "battle/AIManager.h"
#include "battle/NPCController.h"
#include "battle/NavmeshMovement.h"
#include "core/ALife.h"
#include "core/PPController.h"
#include "platform/console/console.h"
#include "platform/scene/navigation_components.h"

namespace bf {

namespace {

constexpr std::array<NPCState, 5> kStates = {NPCState::Awake, NPCState::Ready, NPCState::Attacking, NPCState::Override,
                                             NPCState::Dead};

std::string ArmyText(const std::vector<Ref<SoldierSpawnInfo>>& spawners) {
  int counts[kNPCTypeCount][kStates.size()] = {};
  int total = 0;
  for (const Ref<SoldierSpawnInfo>& s : spawners) {
    if (!s) continue;
    for (const Ref<NPCController>& r : s->list) {
      const NPCController* c = r.get();
      if (!c) continue;
      const int kind = static_cast<int>(c->npcType);
      if (kind < 0 || kind >= kNPCTypeCount) continue;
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
      if (agent && agent->enabled() && agent->hasPath()) line += " to " + FormatConsoleVector(agent->destination());
      out += (out.empty() ? "" : "\n") + line;
    }
  }
  return out.empty() ? "(none)" : out;
}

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
    countdown = FormatConsoleFloat(static_cast<float>(static_cast<int>(d.CountdownValue() * 10.0f + 0.5f)) / 10.0f);
    if (d.attackTimerTween.IsActive() && !d.attackTimerTween.IsPlaying()) countdown += " paused";
  }
  return "level " + std::to_string(PPController::GetItem(PPKeys::LevelNo)) + " countdown " + countdown + " player " +
         ArmyText(d.npcDataList) + " enemy " + ArmyText(d.enemyDataList) + " fight " +
         (d.startAttacking ? "on" : "off");
}

void RegisterBattleCommands(Console& console, World& world) {
  console.Register("state", "state", [&world](const ConsoleArgs&) {
    const AIManager* d = AIManager::Instance;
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
}

}  // namespace bf
