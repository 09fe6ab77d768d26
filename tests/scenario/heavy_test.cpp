// A player's tank and jet against the enemy's wave on the shipped level. Both fly in from their
// barracks, the jet takes to the air over its walking root, and when the countdown runs out they
// go for the enemy with shells and bombs, whose blasts hurt the enemy's soldiers 10 at a time.
// The character walks off to a corner first, so nothing else of the player's side fights.
#include <regex>
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::ExpectGet;
using scenario::Lines;
using scenario::RunSim;

namespace {

constexpr int kSamples = 60;  // every half second through the first 30 s of the fight

// One look at the fight.
struct Sample {
  std::vector<int> enemyHealth;  // of every enemy soldier standing
  int enemyLosses = -1;
  bool shell = false, bomb = false, blast = false;  // in flight, or its effect playing
};

}  // namespace

TEST(HeavyScenario, APlayersTankAndJetHurtTheEnemyWithShellsAndBombs) {
  auto dir = scenario::SaveDirFor("heavy");
  std::filesystem::remove_all(dir);
  std::string script =
      "kv set-int LevelNo 8\n"
      "kv set-int BaseCompleted 12\n"
      "kv set-int Tank 60\n"
      "kv set-int Tank_Count 1\n"
      "kv set-int Fighter 80\n"
      "kv set-int Fighter_Count 1\n"
      "scene 1\n"
      "frames 2\n"
      "active /Level/BridgeFence 0\n"
      "call /Level/Battle AIManager.StartAttackIn 60\n"
      // Off to the far corner, out of everyone's way.
      "stick -1 0\nstep 2.5\nstick 0 -1\nstep 8.35\nstick -1 0\nstep 6.9\nrelease\n"
      "step 30\n"
      "get --json /Level/Player\n"
      "get --json /PlayerFighter\n"
      "get --json /PlayerFighter/JetModel\n"
      "step 12\n"
      "state\n";
  for (int i = 0; i < kSamples; ++i) script += "step 0.5\nfind Shell\nfind Bomb\nfind Explosion\narmy enemy\nlosses\n";

  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> lines = Lines(run.output);

  // Before the fight: the character is away, and the jet's model flies some 5.5 to 6 above its root.
  std::vector<scenario::Got> gets;
  for (const std::string& l : lines)
    if (l.rfind("{\"path\"", 0) == 0) gets.push_back(ExpectGet(l));
  ASSERT_EQ(gets.size(), 3u) << run.output;
  EXPECT_LT(gets[0].pos.x, -40) << "the character is out of the fight";
  const float flight = gets[2].pos.y - gets[1].pos.y;
  EXPECT_GE(flight, 5.4f);
  EXPECT_LE(flight, 6.05f);

  const std::regex soldier(R"(^(Swordsman|Archer|Horseman|Tank|Fighter) (\w+) hp (-?\d+) at )");
  const std::regex losses(R"(^player (\d+) enemy (\d+)$)");
  std::vector<Sample> samples;
  Sample s;
  bool sampling = false;  // from the `state` line on
  for (const std::string& l : lines) {
    if (l.rfind("level ", 0) == 0) sampling = true;
    if (!sampling) continue;
    std::smatch m;
    if (std::regex_search(l, m, soldier)) {
      if (m[2] != "Dead") s.enemyHealth.push_back(std::stoi(m[3]));
    } else if (std::regex_match(l, m, losses)) {
      s.enemyLosses = std::stoi(m[2]);
      samples.push_back(s);
      s = Sample{};
    } else if (l == "/Shell") {
      s.shell = true;
    } else if (l == "/Bomb") {
      s.bomb = true;
    } else if (l == "/Explosion") {
      s.blast = true;
    }
  }
  ASSERT_EQ(samples.size(), static_cast<size_t>(kSamples)) << run.output;

  int shells = 0, bombs = 0, blasts = 0, hurt = 0;
  for (const Sample& x : samples) {
    shells += x.shell, bombs += x.bomb, blasts += x.blast;
    for (int hp : x.enemyHealth) {
      // Only blasts strike the enemy here, and a blast deals a soldier 10.
      EXPECT_EQ(hp % 10, 0) << "an enemy at " << hp;
      if (hp < 40) ++hurt;
    }
  }
  EXPECT_GT(shells, 0) << "no shell was seen in flight";
  EXPECT_GT(bombs, 0) << "no bomb was seen falling";
  EXPECT_GT(blasts, 0) << "no blast was seen";
  EXPECT_TRUE(hurt > 0 || samples.back().enemyLosses > 0) << "the enemy took no blast damage\n" << run.output;
}
