// Waves on the shipped level fought by the two armies alone: the character stays parked at home, so
// what happens is the battle's own rules at work on the real templates and level table. The runs
// print who won, in how long and what each side lost.
#include <cstdio>
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::Answers;
using scenario::RunSim;

namespace {

constexpr float kSample = 2;  // seconds between two looks at the battle

// A save with the town hall and the given barracks finished, each with its first squad.
struct Barrack {
  const char* base;  // the slot's stored key and its bricks
  int bricks;
  const char* soldiers;  // the squad's stored key and its size
  int count;
};

std::string SavedBase(int level, const std::vector<Barrack>& barracks, bool towers) {
  std::string out = "kv set-int LevelNo " + std::to_string(level) +
                    "\nkv set-int BaseCompleted 12\nkv set-int AttackStart 1\nkv set-int PlayerTownHall 20\n";
  if (towers) out += "kv set-int WatchTower 35\nkv set-int WatchTower2 35\n";
  for (const Barrack& b : barracks)
    out += std::string("kv set-int ") + b.base + " " + std::to_string(b.bricks) + "\nkv set-int " + b.soldiers + " " +
           std::to_string(b.count) + "\n";
  return out;
}

struct Look {
  std::string state;
  float playerHall = 0, enemyHall = 0;
  int playerLost = 0, enemyLost = 0;
  int enemyCount = 0;
};

bool FightOn(const std::string& state) { return state.find(" fight on") != std::string::npos; }

// "player N enemy M" of the `losses` answer.
void ReadLosses(const std::string& line, Look& l) {
  std::sscanf(line.c_str(), "player %d enemy %d", &l.playerLost, &l.enemyLost);
}

int EnemyArmy(const std::string& state) {
  const size_t at = state.find(" enemy ");
  return at == std::string::npos ? -1 : std::stoi(state.substr(at + 7));
}

// The enemy army less its fallen, whose bodies stay a few seconds.
int EnemiesAlive(const std::string& state) {
  const size_t at = state.find(" enemy ");
  if (at == std::string::npos) return -1;
  int alive = EnemyArmy(state);
  for (size_t d = state.find("Dead ", at); d != std::string::npos; d = state.find("Dead ", d + 5))
    alive -= std::stoi(state.substr(d + 5));
  return alive;
}

// Loads the level on the save, lets the tutorial's countdown run out (the base has fielded soldiers
// before, so the way is open) and looks at the battle every two seconds for `seconds`.
std::vector<Look> Fight(const std::string& tag, const std::string& save, float seconds) {
  auto dir = scenario::SaveDirFor(tag);
  std::filesystem::remove_all(dir);
  std::string script = save + "scene 1\nframes 2\n";
  const int looks = static_cast<int>(seconds / kSample);
  for (int i = 0; i < looks; ++i)
    script +=
        "step 2\nstate\nget /Level/Base/PlayerTownHall PlayerTownHall.health\nget /Level/EnemyTownHall "
        "EnemyTower.health\nlosses\nkv get-int EnemyCount\n";
  auto run = RunSim(dir, script, "--fresh");
  EXPECT_EQ(run.status, 0) << run.log;
  const std::vector<std::string> a = Answers(run.output);
  size_t at = 0;
  while (at < a.size() && a[at].rfind("level ", 0) != 0) ++at;  // past the set-up's answers
  std::vector<Look> out;
  for (int i = 0; i < looks && at + 5 <= a.size(); ++i, at += 5) {
    Look l;
    l.state = a[at];
    l.playerHall = std::stof(a[at + 1]);
    l.enemyHall = std::stof(a[at + 2]);
    ReadLosses(a[at + 3], l);
    l.enemyCount = std::stoi(a[at + 4]);
    out.push_back(l);
  }
  EXPECT_EQ(out.size(), static_cast<size_t>(looks)) << run.output;
  return out;
}

size_t FirstFight(const std::vector<Look>& looks) {
  for (size_t i = 0; i < looks.size(); ++i)
    if (FightOn(looks[i].state)) return i;
  return looks.size();
}

}  // namespace

// Level 1: the first barrack's five swordsmen against the enemy's lone swordsman (fielded again
// each time it falls) and its town hall of 80. They win on their own, without the character.
TEST(ArmiesWaveScenario, AtLevelOneTheFirstBarrackAloneBringsDownTheEnemyTownHall) {
  const std::vector<Look> looks =
      Fight("armies1", SavedBase(1, {{"BarrackSwordsman", 30, "Swordsman_Count", 5}}, false), 480);
  ASSERT_FALSE(looks.empty());
  const size_t wave = FirstFight(looks);
  ASSERT_LT(wave, looks.size()) << "the countdown ran out and both armies marched";
  EXPECT_GE(wave * kSample, 58) << "not before the 60 s countdown";
  size_t fall = looks.size();
  for (size_t i = wave; i < looks.size() && fall == looks.size(); ++i)
    if (looks[i].enemyHall <= 0) fall = i;
  ASSERT_LT(fall, looks.size()) << "the enemy's town hall stands after 7 minutes of the wave: " << looks.back().state;
  for (const Look& l : looks) {
    EXPECT_EQ(l.playerHall, 100) << "the lone enemy never reaches the player's hall: " << l.state;
    EXPECT_EQ(l.enemyCount, EnemiesAlive(l.state)) << "the stored count is the enemy army alive: " << l.state;
  }
  const size_t settled = fall + 4;  // 8 s on: the enemy army struck down, the victors resting
  ASSERT_LT(settled, looks.size());
  EXPECT_FALSE(FightOn(looks[settled].state)) << looks[settled].state;
  EXPECT_EQ(EnemyArmy(looks[settled].state), 0) << looks[settled].state;
  const Look& end = looks[fall];
  EXPECT_GT(end.enemyLost, end.playerLost) << "the bigger army loses fewer";
  std::printf("level 1, armies alone: the player's army won %.0f s after the wave started; lost player %d, enemy %d\n",
              (fall - wave) * kSample, end.playerLost, end.enemyLost);
}

// Level 10: every barrack's first squad and both watch towers against the level's army of 15 and
// its defences. The two armies fight it out at the river: both keep losing soldiers and fielding new
// ones, and the stored enemy count stays true through it.
TEST(ArmiesWaveScenario, AtLevelTenBothArmiesFightAndLoseSoldiersWithTheEnemyCountKeptTrue) {
  const std::vector<Look> looks = Fight("armies10",
                                        SavedBase(10,
                                                  {{"BarrackSwordsman", 30, "Swordsman_Count", 5},
                                                   {"BarrackArcher", 40, "Archer_Count", 3},
                                                   {"BarrackStables", 50, "Horseman_Count", 2},
                                                   {"Tank", 60, "Tank_Count", 1},
                                                   {"Fighter", 80, "Fighter_Count", 1}},
                                                  true),
                                        300);
  ASSERT_FALSE(looks.empty());
  const size_t wave = FirstFight(looks);
  ASSERT_LT(wave, looks.size());
  EXPECT_GE(EnemyArmy(looks[wave].state), 15) << "level 10's army: " << looks[wave].state;
  for (const Look& l : looks)
    EXPECT_EQ(l.enemyCount, EnemiesAlive(l.state)) << "the stored count is the enemy army alive: " << l.state;
  const Look& end = looks.back();
  EXPECT_GT(end.playerLost, 5) << end.state;
  EXPECT_GT(end.enemyLost, 5) << end.state;
  const char* outcome = end.enemyHall <= 0    ? "the enemy's town hall fell"
                        : end.playerHall <= 0 ? "the player's town hall fell"
                                              : "no town hall fell";
  std::printf("level 10, armies alone, %.0f s of fighting: %s (halls %.0f and %.0f); lost player %d, enemy %d\n",
              (looks.size() - wave) * kSample, outcome, end.playerHall, end.enemyHall, end.playerLost, end.enemyLost);
}
