// The player's base under attack on the shipped level. The enemy's army marches over the bridge,
// brings the watch towers down one after the other and then the town hall, whose fall loses the
// level: the battle freezes. The player's own soldiers, sent against the same buildings, leave
// them standing.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "sim_run.h"

using bf::Vector2;
using bf::Vector3;
using scenario::Answers;
using scenario::RunSim;

namespace {

const char* const kTower = "/Level/Base/WatchTower";
const char* const kTower2 = "/Level/Base/WatchTower2";
const char* const kHall = "/Level/Base/PlayerTownHall";

// Stick moves along straight legs at the character's full speed.
std::string Walk(Vector2 from, const std::vector<Vector2>& legs) {
  return scenario::StickLegs(from, legs) + "release\n";
}

// The finished buildings the save holds: both watch towers and the town hall, at town-hall level 0.
std::string BuiltBase(int level) {
  return "kv set-int LevelNo " + std::to_string(level) +
         "\n"
         "kv set-int WatchTower 35\n"
         "kv set-int WatchTower2 35\n"
         "kv set-int PlayerTownHall 20\n"
         "kv set-int BaseCompleted 12\n";  // every slot unlocked, the towers among them
}

// "pos=x,y,z" of a "get PATH" line; far away when the line has none.
Vector3 Position(const std::string& getLine) {
  const size_t at = getLine.find(" pos=");
  if (at == std::string::npos) return {1e9f, 1e9f, 1e9f};
  Vector3 p;
  char comma;
  std::istringstream in(getLine.substr(at + 5));
  in >> p.x >> comma >> p.y >> comma >> p.z;
  return p;
}

bool HasLayerAndTag(const std::string& getLine, int layer, const std::string& tag) {
  return getLine.find(" layer=" + std::to_string(layer) + " tag=" + tag + " ") != std::string::npos;
}

// The enemy's army size in a `state` line: "... enemy 6 Swordsman 3 ...".
int EnemyArmy(const std::string& state) {
  const size_t at = state.find(" enemy ");
  return at == std::string::npos ? -1 : std::stoi(state.substr(at + 7));
}

struct Sample {
  float time = 0;  // seconds since the countdown was asked for
  float tower = 0, tower2 = 0, hall = 0;
  bool hallFallen = false;
  int enemyCount = 0;
  std::string state;
};

// The first sample from `from` on at which the value is 0 or less; the sample count when none.
template <class F>
size_t FirstDown(const std::vector<Sample>& s, F value, size_t from = 0) {
  for (size_t i = from; i < s.size(); ++i)
    if (value(s[i]) <= 0) return i;
  return s.size();
}

}  // namespace

// Level 5 fields six enemy soldiers, enough that no countdown calls them back while they attack a
// player who has no army. The character walks off to a corner of the field and watches.
TEST(BaseAssaultScenario, TheEnemyBringsDownBothWatchTowersAndThenTheTownHallAndTheLevelIsLost) {
  auto dir = scenario::SaveDirFor("assault");
  std::filesystem::remove_all(dir);
  constexpr int kSamples = 150;
  const bf::Vector2 start = scenario::GroundOf("/Level/Player");
  std::string script = BuiltBase(5) +
                       "scene 1\n"
                       "frames 2\n"
                       // The tutorial opens the bridge once a barrack stands; this base has none.
                       "active /Level/BridgeFence 0\n" +
                       "get " + kTower + "\nget " + kTower2 + "\nget " + kHall + "\n" +  // 0-2
                       "get " + kHall + " PlayerTownHall.health\n" +                     // 3
                       "call /Level/Battle AIManager.StartAttackIn 60\n" +               // 4
                       Walk(start, {{start.x - 12, start.y}, {-12, -70}, {-45, -70}}) +  //
                       "get /Level/Player\n";                                            // 5
  constexpr size_t kFirstSample = 6;
  for (int i = 0; i < kSamples; ++i)
    script += std::string("step 1\n") + "get " + kTower + " PlayerTower.health\nget " + kTower2 +
              " PlayerTower.health\nget " + kHall + " PlayerTownHall.health\nget " + kHall +
              " PlayerTownHall.hasFallen\nkv get-int EnemyCount\nstate\n";
  // The level is lost: what stands still from now on.
  script += std::string("get ") + kTower + " BaseController.baseComplete\nget " + kTower +  // +0, +1
            "\nget /Level/EnemyTownHall EnemyTower.isActive\n"                              // +2
            "get /Level/Player PlayerController.disabled\n"                                 // +3
            "get /Level/Player\nstick 1 0\nstep 2\nrelease\nget /Level/Player\n"            // +4, +5
            "call /EnemySwordsman NPCLife.TakeDamage 1000\nstate\nstep 6\nstate\n";         // +6..+8

  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  constexpr size_t kSampleLines = 6;
  const size_t afterAt = kFirstSample + kSampleLines * kSamples;
  // Answers start after the four kv lines, the scene load and the fence.
  size_t base = 0;
  while (base < a.size() && a[base].rfind(std::string(kTower) + " ", 0) != 0) ++base;
  ASSERT_EQ(a.size(), base + afterAt + 9) << run.output;
  auto at = [&](size_t i) -> const std::string& { return a[base + i]; };

  // The base stands: finished buildings of the player's side, which the enemy can find.
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(HasLayerAndTag(at(i), 6, "Player")) << at(i);
  EXPECT_EQ(at(3), "100");
  EXPECT_EQ(at(4), "counting down");
  EXPECT_LT(Position(at(5)).x, -40) << "the character is out of the way: " << at(5);

  std::vector<Sample> s;
  for (int i = 0; i < kSamples; ++i) {
    const size_t k = kFirstSample + kSampleLines * static_cast<size_t>(i);
    Sample x;
    x.time = 17.7f + static_cast<float>(i + 1);  // the walk takes 17.7 s
    x.tower = std::stof(at(k));
    x.tower2 = std::stof(at(k + 1));
    x.hall = std::stof(at(k + 2));
    x.hallFallen = at(k + 3) == "1";
    x.enemyCount = std::stoi(at(k + 4));
    x.state = at(k + 5);
    s.push_back(x);
  }
  EXPECT_EQ(s.front().tower, 40);
  EXPECT_EQ(s.front().tower2, 40);

  // Nothing is hurt before the wave; then the towers fall in the order the director gives, and
  // only then the town hall.
  size_t waveAt = 0;
  while (waveAt < s.size() && s[waveAt].state.find(" fight on") == std::string::npos) ++waveAt;
  ASSERT_LT(waveAt, s.size()) << "the wave never started";
  EXPECT_GE(s[waveAt].time, 60) << s[waveAt].state;
  for (size_t i = 0; i < waveAt; ++i) {
    EXPECT_EQ(s[i].tower + s[i].tower2 + s[i].hall, 180) << "hurt before the wave, at " << s[i].time;
  }
  const size_t towerDown = FirstDown(s, [](const Sample& x) { return x.tower; });
  ASSERT_LT(towerDown, s.size()) << "the first watch tower still stands: " << s.back().tower;
  const size_t tower2Down = FirstDown(s, [](const Sample& x) { return x.tower2; });
  ASSERT_LT(tower2Down, s.size()) << "the second watch tower still stands: " << s.back().tower2;
  const size_t hallDown = FirstDown(s, [](const Sample& x) { return x.hall; });
  ASSERT_LT(hallDown, s.size()) << "the town hall still stands at " << s.back().hall;
  EXPECT_GT(towerDown, waveAt);
  EXPECT_EQ(s[towerDown - 1].tower2, 40) << "the second tower is untouched while the first stands";
  EXPECT_GT(tower2Down, towerDown);
  EXPECT_EQ(s[tower2Down - 1].hall, 100) << "the town hall is untouched while a tower stands";
  EXPECT_GT(hallDown, tower2Down);
  bool wounded = false;  // worn down blow by blow, not struck down at once
  for (size_t i = tower2Down; i < hallDown; ++i) wounded = wounded || (s[i].hall > 0 && s[i].hall < 100);
  EXPECT_TRUE(wounded);

  // The hall sinks for four seconds and then the level is lost.
  size_t fallenAt = 0;
  while (fallenAt < s.size() && !s[fallenAt].hallFallen) ++fallenAt;
  ASSERT_LT(fallenAt, s.size()) << "the town hall never finished falling";
  EXPECT_GE(s[fallenAt].time - s[hallDown].time, 3);
  EXPECT_LE(s[fallenAt].time - s[hallDown].time, 5);
  ASSERT_LT(fallenAt + 3, s.size());

  // The count the HUD shows follows the enemy's army.
  for (const Sample& x : s) EXPECT_EQ(x.enemyCount, EnemyArmy(x.state)) << x.time << ": " << x.state;

  // A fallen tower is an empty slot again; the battle is frozen: the enemy's buildings take no
  // blows, the character does not move, and the fallen are neither cleared away nor replaced.
  EXPECT_EQ(at(afterAt), "0");
  EXPECT_TRUE(HasLayerAndTag(at(afterAt + 1), 8, "Player")) << at(afterAt + 1);
  EXPECT_EQ(at(afterAt + 2), "0");
  EXPECT_EQ(at(afterAt + 3), "1");
  EXPECT_LT(Vector3::Distance(Position(at(afterAt + 4)), Position(at(afterAt + 5))), 0.05f)
      << at(afterAt + 4) << " then " << at(afterAt + 5);
  const std::string& struck = at(afterAt + 7);
  const std::string& later = at(afterAt + 8);
  EXPECT_NE(struck.find("Dead 1"), std::string::npos) << struck;
  EXPECT_EQ(later, struck) << "six seconds on, nothing has changed";
  std::printf("the wave started at %.0f s; the towers fell at %.0f and %.0f s, the town hall at %.0f s\n",
              s[waveAt].time, s[towerDown].time, s[tower2Down].time, s[hallDown].time);
}

// The player's swordsman and archer sent against their own watch tower and town hall: the swordsman
// walks up to each and the archer looses arrows straight through them, and every one stays whole.
TEST(BaseAssaultScenario, ThePlayersOwnSoldiersSentAgainstItsBuildingsLeaveThemWhole) {
  auto dir = scenario::SaveDirFor("own_side");
  std::filesystem::remove_all(dir);
  const std::string health =
      std::string("get ") + kTower + " PlayerTower.health\nget " + kHall + " PlayerTownHall.health\n";
  // Sent into the fight (the fight is off, so no tick steers them elsewhere), at one building
  // after the other.
  auto order = [](bf::Vector2 at) {
    const std::string x = std::to_string(at.x), z = std::to_string(at.y);
    return std::string("call /PlayerSwordsman NPCController.DoAttack ") + x + " 0 " + z +
           "\ncall /PlayerArcher NPCController.DoAttack " + x + " 0 " + z + "\n";
  };
  const bf::Vector2 tower = scenario::GroundOf(kTower), hall = scenario::GroundOf(kHall);
  std::string script = BuiltBase(1) +
                       "kv set-int BarrackSwordsman 30\nkv set-int BarrackArcher 30\n"
                       "kv set-int Swordsman_Count 1\nkv set-int Archer_Count 1\n"
                       "scene 1\nframes 2\nstep 12\n"
                       "state\n" +                                             // 0
                       health +                                                // 1, 2
                       "set /PlayerSwordsman NPCController.state Attacking\n"  // 3
                       "set /PlayerArcher NPCController.state Attacking\n" +   // 4
                       order(tower) +
                       "step 25\nget /PlayerSwordsman\n" +                // 5, 6, 7
                       health +                                           // 8, 9
                       order(hall) + "step 25\nget /PlayerSwordsman\n" +  // 10, 11, 12
                       health + "find Arrow\n";                           // 13, 14, 15
  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  size_t base = 0;
  while (base < a.size() && a[base].rfind("level ", 0) != 0) ++base;
  ASSERT_GE(a.size(), base + 16) << run.output;
  auto at = [&](size_t i) -> const std::string& { return a[base + i]; };

  EXPECT_NE(at(0).find("player 2 Swordsman 1 (Ready 1) Archer 1 (Ready 1)"), std::string::npos) << at(0);
  EXPECT_EQ(at(1), "40");
  EXPECT_EQ(at(2), "100");
  EXPECT_EQ(at(5), "ordered");
  EXPECT_LT(Vector3::Distance(Position(at(7)), {tower.x, 0, tower.y}), 3.5f)
      << "the swordsman stood at the tower: " << at(7);
  EXPECT_EQ(at(8), "40");
  EXPECT_EQ(at(9), "100");
  EXPECT_LT(Vector3::Distance(Position(at(12)), {hall.x, 0, hall.y}), 5) << "and at the town hall: " << at(12);
  EXPECT_EQ(at(13), "40") << "nothing of the player's side hurts its own tower";
  EXPECT_EQ(at(14), "100") << "nor its own town hall";
  int arrows = 0;
  for (size_t i = base + 15; i < a.size(); ++i) arrows += a[i] == "/Arrow";
  EXPECT_GE(arrows, 2) << "the archer shot at them";
}
