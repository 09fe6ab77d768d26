// The watch towers' guns on the shipped level. An enemy swordsman sent against the first tower
// walks into its cannon's range and is blasted every four seconds until it dies; the next one,
// sent against the second tower, is cut down by its gatling gun, whose barrel turns to follow it.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "sim_run.h"

using bf::Vector2;
using bf::Vector3;
using scenario::Answers;
using scenario::ExpectGet;
using scenario::RunSim;

namespace {

constexpr int kSamples = 60;  // one a second while a swordsman walks up and is shot

const char* const kCanon = "/Level/Base/WatchTower/Stage3/Canon";
const char* const kBarrel = "/Level/Base/WatchTower2/Stage3/Gatling/Barrel";

// Stick moves along straight legs at the character's full speed.
std::string Walk(Vector2 from, const std::vector<Vector2>& legs) {
  return scenario::StickLegs(from, legs) + "release\n";
}

// The enemy's swordsman ordered to a spot, then a second-by-second look at its health, at what the
// cannon counts in range and at the gatling's barrel.
std::string SendAndWatch(bf::Vector2 to) {
  std::string out = std::string("set /EnemySwordsman NPCController.state Attacking\n") +
                    "call /EnemySwordsman NPCController.DoAttack " + std::to_string(to.x) + " 0 " +
                    std::to_string(to.y) + "\n";
  for (int i = 0; i < kSamples; ++i)
    out += std::string("step 1\nget --json /EnemySwordsman NPCLife.health\nget --json ") + kCanon +
           " Canon.count\nget --json " + kBarrel + "\n";
  return out;
}

struct Sample {
  float health = 0;
  int count = 0;
  Vector3 barrelRot;
};

// The health lost at each drop, in order, up to the swordsman's death.
std::vector<float> Drops(const std::vector<Sample>& s) {
  std::vector<float> out;
  for (size_t i = 1; i < s.size() && s[i - 1].health > 0; ++i)
    if (s[i].health < s[i - 1].health) out.push_back(s[i - 1].health - s[i].health);
  return out;
}

size_t DeathAt(const std::vector<Sample>& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i].health <= 0) return i;
  return s.size();
}

}  // namespace

TEST(TowerGunsScenario, TheCannonBlastsASwordsmanAtTheFirstTowerAndTheGatlingShootsDownTheNextAtTheSecond) {
  auto dir = scenario::SaveDirFor("tower_guns");
  std::filesystem::remove_all(dir);
  // Both towers built, every slot unlocked, level 1: one enemy swordsman on its defend line. The
  // character walks off to the south-west corner, out of the fight. The swordsman is sent to a
  // point 4 m inward and 4 m ahead of each tower, wherever the map puts them.
  const bf::Vector2 start = scenario::GroundOf("/Level/Player");
  const bf::Vector2 tower = scenario::GroundOf("/Level/Base/WatchTower");
  const bf::Vector2 tower2 = scenario::GroundOf("/Level/Base/WatchTower2");
  auto near = [](bf::Vector2 t) { return bf::Vector2{t.x > 0 ? t.x - 4 : t.x + 4, t.y + 4}; };
  std::string script =
      "kv set-int LevelNo 1\nkv set-int WatchTower 35\nkv set-int WatchTower2 35\n"
      "kv set-int PlayerTownHall 20\nkv set-int BaseCompleted 12\n"
      "scene 1\nframes 2\nactive /Level/BridgeFence 0\n" +
      Walk(start, {{start.x - 12, start.y}, {-12, -70}, {-45, -70}}) + "get --json /Level/Player\n" +
      SendAndWatch(near(tower)) + "step 5\n" + SendAndWatch(near(tower2));
  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  size_t base = 0;
  while (base < a.size() && a[base].find("\"path\":\"/Level/Player\"") == std::string::npos) ++base;
  constexpr size_t kPerSample = 3;
  ASSERT_EQ(a.size(), base + 1 + 2 * (2 + kPerSample * kSamples)) << run.output;
  EXPECT_LT(ExpectGet(a[base]).pos.x, -40) << "the character is out of the way";

  auto phase = [&](size_t from) {
    EXPECT_EQ(a[from + 1], "ordered");
    std::vector<Sample> s;
    for (int i = 0; i < kSamples; ++i) {
      const size_t k = from + 2 + kPerSample * static_cast<size_t>(i);
      Sample x;
      x.health = ExpectGet(a[k]).value.get<float>();
      x.count = ExpectGet(a[k + 1]).value.get<int>();
      x.barrelRot = ExpectGet(a[k + 2]).rot;
      s.push_back(x);
    }
    return s;
  };

  // The cannon: 10 a blast, one blast every 4 s, while the swordsman stands at the tower.
  const std::vector<Sample> cannon = phase(base + 1);
  const size_t cannonDeath = DeathAt(cannon);
  ASSERT_LT(cannonDeath, cannon.size()) << "the first swordsman still lives: " << cannon.back().health;
  EXPECT_EQ(Drops(cannon), (std::vector<float>{10, 10, 10, 10})) << "four blasts of 10, and nothing else hurt it";
  size_t first = 0;
  while (cannon[first].health == 40) ++first;
  EXPECT_GE(cannonDeath - first, 12u) << "4 s between blasts";
  EXPECT_GE(cannon[first - 1].count, 1) << "it was in range before the first blast";
  EXPECT_EQ(cannon[cannonDeath + 1].count, 0) << "the dead leave the count";
  for (const Sample& x : cannon) EXPECT_EQ(x.barrelRot, Vector3(0, 0, 0)) << "the far gatling keeps still";

  // The gatling: bullets of 2 each, several a second, and the barrel turned toward the swordsman.
  const std::vector<Sample> gatling = phase(base + 1 + 2 + kPerSample * kSamples);
  const size_t gatlingDeath = DeathAt(gatling);
  ASSERT_LT(gatlingDeath, gatling.size()) << "the second swordsman still lives: " << gatling.back().health;
  const std::vector<float> drops = Drops(gatling);
  for (float d : drops) EXPECT_EQ(std::fmod(d, 2.0f), 0.0f) << d << " is not a sum of bullets";
  size_t hit = 0;
  while (gatling[hit].health == 40) ++hit;
  EXPECT_LE(gatlingDeath - hit, 8u) << "40 health goes in a few seconds of fire";
  const Vector3 aim = gatling[hit].barrelRot;
  EXPECT_NE(aim, Vector3(0, 0, 0)) << "the barrel turned";
  // The swordsman stands north-east of the tower: the barrel's yaw is between the two.
  EXPECT_GT(aim.y, 0);
  EXPECT_LT(aim.y, 180);
  std::printf("cannon: first blast %zu s into the walk, dead %zu s later; gatling: dead %zu s after its first hit\n",
              first, cannonDeath - first, gatlingDeath - hit);
}
