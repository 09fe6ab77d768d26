// The player stands its ground against an enemy swordsman of the game's own template: its targeting
// picks the soldier, its swings and shots hurt it through the real animation events, the soldier
// answers by coming at the player and cutting back, and it ends dead. The level is a small duel
// ground (tests/fixtures/fight).
#include <algorithm>
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::Answers;
using scenario::ExpectGet;
using scenario::Lines;
using scenario::PositionZ;
using scenario::RunSim;

namespace {

const std::string kDuelGround = BF_SOURCE_DIR "/tests/fixtures/fight";

// One look at the fight, taken every tenth of a second.
struct Sample {
  float health = 0;   // the soldier's
  std::string state;  // its controller state
  float enemyZ = 0;   // how far ahead of the player's start it stands
  int enemyLayer = -1;
  float playerHealth = 0;
  float markerZ = 0;  // the aim marker the targeting moves onto its target
};

constexpr int kSampleLines = 5;
const std::string kSample =
    "step 0.1\n"
    "get /EnemySwordsman NPCLife.health\n"
    "get /EnemySwordsman NPCController.state\n"
    "get --json /EnemySwordsman\n"
    "get /Player PlayerLife.health\n"
    "get --json /EnemyTarget\n";

std::string Samples(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += kSample;
  return s;
}

// The samples that follow the first `skip` answers.
std::vector<Sample> ParseSamples(const std::vector<std::string>& a, size_t skip, size_t count) {
  std::vector<Sample> out;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = skip + i * kSampleLines;
    if (at + kSampleLines > a.size()) break;
    Sample s;
    s.health = std::stof(a[at]);
    s.state = a[at + 1];
    const scenario::Got enemy = ExpectGet(a[at + 2]);
    s.enemyZ = enemy.pos.z;
    s.enemyLayer = enemy.layer;
    s.playerHealth = std::stof(a[at + 3]);
    s.markerZ = ExpectGet(a[at + 4]).pos.z;
    out.push_back(s);
  }
  return out;
}

// Index of the first sample at which the soldier has lost health since the one before (the first
// sample compares with `before`), from `from` on; -1 when none.
int NextDrop(const std::vector<Sample>& s, float before, size_t from) {
  for (size_t i = from; i < s.size(); ++i)
    if (s[i].health < (i == 0 ? before : s[i - 1].health)) return static_cast<int>(i);
  return -1;
}

float DropAt(const std::vector<Sample>& s, float before, size_t i) {
  return (i == 0 ? before : s[i - 1].health) - s[i].health;
}

int FirstDead(const std::vector<Sample>& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].health <= 0) return static_cast<int>(i);
  return -1;
}

// Layer the death path moves a soldier to, out of every query and trigger.
constexpr int kDisableLayer = 10;
// Nearest the soldier may stand and still be out of the sword's front box (the box reaches 1.7 m
// ahead of the player; the soldier's body is 0.35 m round).
constexpr float kOutOfSwordReach = 2.1f;

}  // namespace

TEST(FightScenario, PistolAndSwordKillAnEnemySwordsmanThatComesAtThePlayerAndCutsBack) {
  auto dir = scenario::SaveDirFor("fight");
  std::filesystem::remove_all(dir);
  constexpr int kCount = 100;
  auto run = RunSim(dir,
                    "frames 2\n"
                    // A low damage tier: the sword loop, with the pistol's shot on its fire frame.
                    "kv set-int DamageLevel 0\n"                          // 0
                    "call /Player PlayerWeaponController.Upgrade\n"       // 1
                    "get /Player PlayerWeaponController.damageDeal\n"     // 2
                    "get /Player PlayerWeaponController.currentDamage\n"  // 3
                    "kv set-int EnemyCount 1\n"                           // 4
                    "get /EnemySwordsman NPCLife.health\n"                // 5
                    "get /EnemySwordsman NPCController.state\n" +         // 6
                        Samples(kCount) +                                 // 7...
                        "kv get-int EnemyCount\n",
                    "--fresh --scene 1", kDuelGround);
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  ASSERT_EQ(a.size(), 7u + kCount * kSampleLines + 1) << run.output;
  ASSERT_EQ(a[1], "damage level 1");
  const float sword = std::stof(a[2]);
  const float shot = std::stof(a[3]);
  EXPECT_EQ(sword, 12) << "2 x level + 10";
  EXPECT_EQ(shot, 4) << "level / 5 + 4";
  const float start = std::stof(a[5]);
  ASSERT_GT(start, sword + shot) << "a soldier that outlives a swing and a shot";
  EXPECT_NE(a[6], "Override") << "nobody has touched it yet";
  const std::vector<Sample> s = ParseSamples(a, 7, kCount);
  ASSERT_EQ(s.size(), static_cast<size_t>(kCount));

  // The first wound is a pistol shot from out of the sword's reach, at the target the player's
  // targeting has picked, and the soldier takes the player on.
  const int first = NextDrop(s, start, 0);
  ASSERT_GT(first, 0) << "the player never hurt the soldier";
  EXPECT_EQ(DropAt(s, start, first), shot);
  EXPECT_GT(s[first].enemyZ, kOutOfSwordReach);
  EXPECT_NEAR(s[first - 1].markerZ, s[first - 1].enemyZ, 0.5f) << "the aim marker sits on the soldier";
  EXPECT_EQ(s[first].state, "Override");
  EXPECT_EQ(s[first].playerHealth, 100);

  // It comes at the player; once it is in front of it the sword cuts (alone or with a shot on the
  // same tenth of a second) and the soldier's own sword answers.
  float nearest = s[first].enemyZ;
  int cuts = 0;
  for (size_t i = first + 1; i < s.size(); ++i) {
    nearest = std::min(nearest, s[i].enemyZ);
    const float drop = DropAt(s, start, i);
    if (drop <= 0) continue;
    EXPECT_TRUE(drop == shot || drop == sword || drop == sword + shot || s[i].health == 0)
        << "a wound of " << drop << " at sample " << i;
    if (drop >= sword) {
      ++cuts;
      EXPECT_LT(s[i].enemyZ, kOutOfSwordReach) << "a cut from out of reach at sample " << i;
    }
  }
  EXPECT_LT(nearest, 1.5f) << "the soldier walks up to the player";
  EXPECT_GE(cuts, 1) << "the sword never landed";
  float lowest = 100;
  for (const Sample& x : s) lowest = std::min(lowest, x.playerHealth);
  EXPECT_LT(lowest, 100) << "the soldier never cut back";
  EXPECT_GT(lowest, 0) << "the player outlives one swordsman";

  // It ends dead: out of every query, for good, and the enemy count goes down; its sword is still.
  const int dead = FirstDead(s);
  ASSERT_GE(dead, 0) << "the soldier outlived " << kCount / 10 << " s of fighting at " << s.back().health;
  for (size_t i = dead; i < s.size(); ++i) {
    EXPECT_EQ(s[i].health, 0) << i;
    EXPECT_EQ(s[i].enemyLayer, kDisableLayer) << i;
  }
  for (size_t i = dead + 5; i < s.size(); ++i) EXPECT_EQ(s[i].playerHealth, s[dead + 5].playerHealth) << i;
  EXPECT_EQ(a.back(), "0");
}

TEST(FightScenario, TheGunTierShootsDownASwordsmanComingFromAfar) {
  auto dir = scenario::SaveDirFor("fight");
  std::filesystem::remove_all(dir);
  constexpr int kCount = 60;
  auto run = RunSim(dir,
                    "frames 2\n"
                    // Back off out of the soldier's way and turn round to face it again.
                    "stick 0 -1\n"
                    "step 2\n"
                    "stick 0 1\n"
                    "step 0.1\n"
                    "release\n"
                    "step 0.5\n"
                    "get --json /Player\n"  // 0
                    // The first gun tier: the aiming loop, the automatic gun in hand.
                    "kv set-int DamageLevel 4\n"                          // 1
                    "call /Player PlayerWeaponController.Upgrade\n"       // 2
                    "get /Player PlayerWeaponController.currentGun\n"     // 3
                    "get /Player PlayerWeaponController.currentDamage\n"  // 4
                    "get --json /Player/Model/AutoGun\n"                  // 5
                    "get --json /Player/Model/Pistol\n"                   // 6
                    "get /EnemySwordsman NPCLife.health\n" +              // 7
                        Samples(kCount),                                  // 8...
                    "--fresh --scene 1", kDuelGround);
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  ASSERT_EQ(a.size(), 8u + kCount * kSampleLines) << run.output;
  const float playerZ = ExpectGet(a[0]).pos.z;
  EXPECT_LT(playerZ, -8) << a[0];
  ASSERT_EQ(a[2], "damage level 5");
  EXPECT_EQ(a[3], "1");
  const float shot = std::stof(a[4]);
  EXPECT_EQ(shot, 5);
  EXPECT_TRUE(ExpectGet(a[5]).active) << a[5];
  EXPECT_FALSE(ExpectGet(a[6]).active) << "the old tier's gun is put away: " << a[6];
  const float start = std::stof(a[7]);
  const std::vector<Sample> s = ParseSamples(a, 8, kCount);
  ASSERT_EQ(s.size(), static_cast<size_t>(kCount));

  const int first = NextDrop(s, start, 0);
  ASSERT_GE(first, 0) << "the gun never hit";
  EXPECT_EQ(s[first].state, "Override");
  // Every wound is one shot of the tier: the soldier falls before it reaches the sword.
  int shots = 0;
  for (size_t i = first; i < s.size(); ++i) {
    const float drop = DropAt(s, start, i);
    if (drop <= 0) continue;
    ++shots;
    EXPECT_EQ(drop, shot) << "at sample " << i;
  }
  EXPECT_GE(shots, 2);

  const int dead = FirstDead(s);
  ASSERT_GE(dead, 0) << "the soldier outlived the shooting at " << s.back().health;
  EXPECT_EQ(s[dead].enemyLayer, kDisableLayer);
  EXPECT_LT(s[dead].enemyZ, s[first].enemyZ - 1) << "it was coming at the player when it fell";
  EXPECT_GT(s[dead].enemyZ - playerZ, 1) << "shot down before it reached the player";
}

TEST(FightScenario, EveryDamageLevelHurtsASwordsmanUpCloseMoreThanTheLevelBefore) {
  auto dir = scenario::SaveDirFor("fight");
  std::filesystem::remove_all(dir);
  constexpr int kLevels = 20;  // the blacksmith's last damage level is 19
  // Ten passes of the attack loops (0.8 s each), so each level is measured over whole swings.
  constexpr int kSamples = 80;
  // A swordsman that outlives every level, at the feet of a player it cannot hurt.
  std::string script =
      "frames 2\n"
      "set /Player PlayerLife.isActive 0\n"
      "set /EnemySwordsman NPCLife.maxHealth 1000000\n"
      "set /EnemySwordsman NPCLife.health 1000000\n"
      "step 4\n"
      "get /EnemySwordsman\n";  // 3, after the answers of the three settings
  for (int level = 0; level < kLevels; ++level) {
    script += "kv set-int DamageLevel " + std::to_string(level) +
              "\n"
              "raise OnDamageLevelUpEvent\n"
              "step 0.8\n"  // one pass for the new level's loop to take over
              "get /EnemySwordsman NPCLife.health\n";
    for (int i = 0; i < kSamples; ++i) script += "step 0.1\nget /EnemySwordsman NPCLife.health\n";
  }
  auto run = RunSim(dir, script, "--fresh --scene 1", kDuelGround);
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  constexpr size_t kPerLevel = 3 + kSamples;
  ASSERT_EQ(a.size(), 4 + kLevels * kPerLevel) << run.output;
  EXPECT_LT(PositionZ(a[3]), kOutOfSwordReach) << "the soldier stands in the sword's reach: " << a[3];

  float before = 0;
  for (int level = 0; level < kLevels; ++level) {
    SCOPED_TRACE("damage level " + std::to_string(level));
    const size_t at = 4 + static_cast<size_t>(level) * kPerLevel;
    ASSERT_EQ(a[at], "DamageLevel=" + std::to_string(level));
    const float sword = static_cast<float>(2 * level + 10);
    const float shot = static_cast<float>(level / 5 + 4);
    float total = 0;
    int cuts = 0;
    for (size_t i = 0; i < kSamples; ++i) {
      const float drop = std::stof(a[at + 2 + i]) - std::stof(a[at + 3 + i]);
      if (drop <= 0) continue;
      total += drop;
      EXPECT_TRUE(drop == shot || drop == sword || drop == sword + shot) << "a wound of " << drop << " at " << i;
      cuts += drop >= sword;
    }
    EXPECT_GE(cuts, 8) << "the sword cuts once a pass at every level";
    EXPECT_GT(total, before) << "no harder than the level before";
    before = total;
  }
}

TEST(FightScenario, ThePlayerTakesOnNoEnemyBeyondItsShotsAndShootsItOnceInRange) {
  auto dir = scenario::SaveDirFor("fight");
  std::filesystem::remove_all(dir);
  // Back off to 21.5 m from the soldier, inside the targeting sweep but past the 20 m the bullets
  // fly, and turn round to face it.
  std::string script =
      "frames 2\n"
      "stick 0 -1\n"
      "step 3.4\n"
      "stick 0 1\n"
      "step 0.1\n"
      "release\n"
      "step 0.5\n"
      "get /Player\n"                          // 0
      "get /EnemySwordsman\n"                  // 1
      "get /PlayerBullet FirePistol.range\n";  // 2
  constexpr int kWaits = 10;
  for (int i = 0; i < kWaits; ++i)
    script += "step 1\nget /Player PlayerController.hitTarget\nget /EnemySwordsman NPCLife.health\n";  // 3...
  // A few steps nearer, within the bullets' range.
  script +=
      "stick 0 1\nstep 0.5\nrelease\nget /Player\nstep 2\nget /Player PlayerController.hitTarget\n"
      "get /EnemySwordsman NPCLife.health\n";
  auto run = RunSim(dir, script, "--fresh --scene 1", kDuelGround);
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  ASSERT_EQ(a.size(), 3u + 2 * kWaits + 3) << run.output;
  const float range = std::stof(a[2]);
  const float away = PositionZ(a[1]) - PositionZ(a[0]);
  ASSERT_GT(away, range + 1) << a[0] << " / " << a[1];
  ASSERT_LT(away, 22) << "within the sweep: half-size 2 beyond its 20 m";
  for (int i = 0; i < kWaits; ++i) {
    EXPECT_EQ(a[3 + 2 * i], "null") << "after " << i + 1 << " s";
    EXPECT_EQ(a[4 + 2 * i], "40") << "after " << i + 1 << " s";
  }

  const size_t in = 3 + 2 * kWaits;
  EXPECT_LT(PositionZ(a[1]) - PositionZ(a[in]), range) << a[in];
  EXPECT_NE(a[in + 1].find("/EnemySwordsman"), std::string::npos) << a[in + 1];
  EXPECT_LT(std::stof(a[in + 2]), 40) << "its shots reach the soldier";
}
