// One wave from an empty base: the player pours owned bricks into the swordsman barrack, the
// barrack fields its five soldiers onto the defend line, the countdown runs out, both armies go
// for each other and the fight goes on until a town hall falls. The level is a small battlefield
// (tests/fixtures/wave) built from the game's own building, soldier and enemy-base templates.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "sim_run.h"

using bf::Vector2;
using scenario::Answers;
using scenario::ExpectGet;
using scenario::Lines;
using scenario::RunSim;

namespace {

const std::string kBattlefield = BF_SOURCE_DIR "/tests/fixtures/wave";

constexpr float kSample = 2;         // seconds between two looks at the battle
constexpr int kArmySamples = 15;     // 30 s for the barrack's five soldiers to come out
constexpr int kBattleSamples = 450;  // 15 minutes for the waves to decide the battle
constexpr float kVictoryWait = 6;    // the enemy army is struck down 2 s after the fall

// One look at the battle: the `state` line and the health of both town halls.
struct Sample {
  float time = 0;  // seconds since the countdown was asked for
  std::string state;
  float enemyHall = 0;
  float playerHall = 0;
};

// "player 5 Swordsman 5 (Ready 5)" of a state line, or the enemy's part.
std::string Army(const std::string& state, const std::string& side) {
  const size_t at = state.find(" " + side + " ");
  if (at == std::string::npos) return "";
  const size_t end = state.find(side == "player" ? " enemy " : " fight ", at + 1);
  return state.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

int ArmySize(const std::string& army) {
  std::istringstream in(army);
  std::string side;
  int n = -1;
  in >> side >> n;
  return n;
}

bool FightOn(const std::string& state) {
  return state.size() >= 9 && state.compare(state.size() - 9, 9, " fight on") == 0;
}

}  // namespace

TEST(WaveScenario, TheSwordsmanBarrackFieldsFiveSoldiersAndTheWaveEndsWithATownHallDown) {
  auto dir = scenario::SaveDirFor("wave");
  std::filesystem::remove_all(dir);
  std::string script =
      "frames 2\n"
      "state\n"               // 0: an empty base, no countdown
      "kv set-int Rock 30\n"  // 1: the bricks are the player's
      // Onto the barrack's pad, in front of the building six metres ahead, and stand there while the
      // bricks fly in.
      "stick 0 1\n"
      "step 0.6\n"
      "release\n"
      "get --json /Player\n"  // 2
      "step 10\n"
      "get /BarrackSwordsman BaseController.brickUsed\n"               // 3
      "get /BarrackSwordsman BaseController.baseComplete\n"            // 4
      "kv get-int Rock\n"                                              // 5
      "kv get-int AttackStart\n";                                      // 6
  for (int i = 0; i < kArmySamples; ++i) script += "step 2\nstate\n";  // 7 ...
  script += "get --json /PlayerSwordsman\nfind PlayerSwordsman\n";     // the first of them, then all by name
  // The tutorial starts the countdown once a barrack has fielded soldiers; here the script does.
  script += "call /BattleDirector AIManager.StartAttackIn 60\nstate\n";
  for (int i = 0; i < kBattleSamples; ++i)
    script += "step 2\nstate\nget /EnemyTownHall EnemyTower.health\nget /PlayerTownHall PlayerTownHall.health\n";

  auto run = RunSim(dir, script, "--fresh --scene 1", kBattlefield);
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  size_t callAt = 0;
  while (callAt < a.size() && a[callAt] != "counting down") ++callAt;
  ASSERT_LT(callAt, a.size()) << run.output;
  const size_t lineUpAt = 7 + kArmySamples;
  ASSERT_GE(callAt, lineUpAt + 1);
  const size_t battleAt = callAt + 2;
  ASSERT_EQ(a.size(), battleAt + 3 * kBattleSamples) << run.output;

  EXPECT_EQ(a[0], "level 1 countdown - player 0 enemy 0 fight off");
  const float z = ExpectGet(a[2]).pos.z;
  EXPECT_TRUE(z > -18.4f && z < -15.4f) << "the player stands on the slot's pad: " << a[2];
  EXPECT_EQ(a[3], "30") << "every brick the slot needs";
  EXPECT_EQ(a[4], "1");
  EXPECT_EQ(a[5], "0") << "each brick poured left the player's balance";
  EXPECT_EQ(a[6], "1") << "the finished barrack fields soldiers";

  // The five come out one at a time and rest on the defend line; the enemy has its level's army.
  int fiveReadyAt = -1;
  for (int i = 0; i < kArmySamples && fiveReadyAt < 0; ++i)
    if (Army(a[7 + i], "player") == "player 5 Swordsman 5 (Ready 5)") fiveReadyAt = i;
  ASSERT_GE(fiveReadyAt, 0) << "five swordsmen on the defend line within 30 s:\n" << a[7 + kArmySamples - 1];
  EXPECT_GT(fiveReadyAt, 0) << "one at a time, not all at once";
  EXPECT_FALSE(FightOn(a[7 + kArmySamples - 1]));
  // Slot 0 is the middle of the defend line, four metres north of the base.
  const float lineZ = ExpectGet(a[lineUpAt]).pos.z;
  EXPECT_TRUE(lineZ > -5 && lineZ < -3) << "the first swordsman stands on the defend line: " << a[lineUpAt];
  EXPECT_EQ(callAt - lineUpAt - 1, 5u) << "five swordsmen in the world, no more";
  const std::string& counting = a[callAt + 1];
  EXPECT_NE(counting.find(" countdown 60 "), std::string::npos) << counting;
  EXPECT_GE(ArmySize(Army(counting, "enemy")), 1) << counting;

  std::vector<Sample> samples;
  for (int i = 0; i < kBattleSamples; ++i) {
    Sample s;
    s.time = kSample * static_cast<float>(i + 1);
    s.state = a[battleAt + 3 * i];
    s.enemyHall = std::stof(a[battleAt + 3 * i + 1]);
    s.playerHall = std::stof(a[battleAt + 3 * i + 2]);
    samples.push_back(s);
  }

  // Nobody moves out while the countdown runs; once it is over both sides attack.
  size_t waveAt = samples.size();
  for (size_t i = 0; i < samples.size() && waveAt == samples.size(); ++i)
    if (FightOn(samples[i].state)) waveAt = i;
  ASSERT_LT(waveAt, samples.size()) << "the wave never started";
  EXPECT_GE(samples[waveAt].time, 58) << "not before the countdown ran out: " << samples[waveAt].state;
  EXPECT_LE(samples[waveAt].time, 66) << samples[waveAt].state;
  for (size_t i = 0; i < waveAt; ++i)
    EXPECT_EQ(samples[i].state.find("Attacking"), std::string::npos) << samples[i].time << ": " << samples[i].state;
  bool bothAttack = false;
  for (size_t i = waveAt; i < samples.size() && i < waveAt + 5 && !bothAttack; ++i)
    bothAttack = Army(samples[i].state, "player").find("Attacking") != std::string::npos &&
                 Army(samples[i].state, "enemy").find("Attacking") != std::string::npos;
  EXPECT_TRUE(bothAttack) << "both armies on their way within 10 s of the wave: " << samples[waveAt].state;

  // A side wins: a town hall falls, the fight is off and the loser's army is gone.
  size_t fallAt = samples.size();
  for (size_t i = waveAt; i < samples.size() && fallAt == samples.size(); ++i)
    if (samples[i].enemyHall <= 0 || samples[i].playerHall <= 0) fallAt = i;
  ASSERT_LT(fallAt, samples.size()) << "no town hall fell in 15 minutes: " << samples.back().state;
  const bool playerWon = samples[fallAt].enemyHall <= 0;
  const size_t settled = fallAt + static_cast<size_t>(kVictoryWait / kSample);
  ASSERT_LT(settled, samples.size());
  const std::string& after = samples[settled].state;
  EXPECT_FALSE(FightOn(after)) << after;
  if (playerWon) {
    EXPECT_EQ(ArmySize(Army(after, "enemy")), 0) << "the enemy army is struck down: " << after;
    EXPECT_GT(ArmySize(Army(after, "player")), 0) << after;
    EXPECT_EQ(Army(after, "player").find("Attacking"), std::string::npos) << "the victors rest again: " << after;
  } else {
    EXPECT_EQ(ArmySize(Army(after, "player")), 0) << after;
  }
  EXPECT_GT(samples[fallAt].playerHall + samples[fallAt].enemyHall, 0) << "one side stands";
  std::printf("wave started %.0f s after the call, %s town hall fell %.0f s later\n", samples[waveAt].time,
              playerWon ? "the enemy's" : "the player's", samples[fallAt].time - samples[waveAt].time);
}

namespace {

// Stick moves along straight legs at the character's full speed, with where it ended up after each.
std::string Walk(Vector2 from, const std::vector<Vector2>& legs) {
  return scenario::StickLegs(from, legs) + "get --json /Level/Player\n";
}

}  // namespace

// The same wave on the shipped level, played as a new player would: bricks into the swordsman
// barrack, five swordsmen on the line, the countdown, then the character marches with its army to
// the enemy's town hall and strikes it down. The homecoming lays out level 2 and starts its
// countdown. The save holds the tutorial's first buildings, so the barrack's slot is there; the
// tutorial opens the bridge and asks for the first countdown 3 s after the barrack stands.
TEST(WaveScenario, OnTheShippedLevelANewPlayerWithOneBarrackWinsTheFirstLevel) {
  auto dir = scenario::SaveDirFor("first_level");
  std::filesystem::remove_all(dir);
  // The start and the barrack's pad where the map puts them; the legs between run up the lane
  // between the town hall and the market, clear of the rocks and of the unbuilt slots' pads.
  const Vector2 start = scenario::GroundOf("/Level/Player");
  const Vector2 barrack = scenario::GroundOf("/Level/Base/BarrackSwordsman");
  const Vector2 pad{barrack.x, barrack.y - 2.9f};
  std::string script =
      "kv set-int BaseCompleted 5\n"  // 0
      "frames 2\n"
      "kv set-int Rock 30\n"  // 1
      // From the start, down the lane between the base's rows and into the swordsman barrack.
      + Walk(start, {{3.5f, -58}, {6.5f, -55}, {6.5f, -45}, {pad.x, pad.y - 4}, pad}) +  // 2
      "release\nstep 9.5\n"
      "get /Level/Base/BarrackSwordsman BaseController.brickUsed\n"     // 3
      "get /Level/Base/BarrackSwordsman BaseController.baseComplete\n"  // 4
      "kv get-int Rock\n"                                               // 5
      "get --json /Level/EnemyBase/TowerL2\n"                           // 6
      "get --json /Level/BridgeFence\n"                                 // 7
      // The barrack's info card is up; the countdown follows 4 s after the player closes it.
      "tap /PopupUI/BaseInfoPopup/Ok\nstep 4.1\n"  // 8
      "state\n";                                   // 9
  constexpr size_t kFirstSample = 10;
  constexpr int kCountdownSamples = 32;
  for (int i = 0; i < kCountdownSamples; ++i) script += "step 2\nstate\n";  // 10 ...
  // The free-unit offer came up ten seconds before the wave and holds the stick; declined.
  script += "tap /PopupUI/FreeUnitPopup/NoThanks\nstep 0.3\n";
  // The wave is on: over the bridge and up to the enemy's town hall, then press on into it.
  script += Walk(pad, {{6.5f, -42}, {4.5f, -20}, {3, 12}, {3, 78}}) + "stick 0 1\n";
  constexpr int kFightSamples = 150;
  for (int i = 0; i < kFightSamples; ++i) script += "step 2\nstate\nget /Level/EnemyTownHall EnemyTower.health\n";
  script +=
      // The win's coin reward is up by now; declined, so the homecoming starts the next countdown.
      "release\ntap /PopupUI/RewardCoinPopup/NoThanks\nstep 0.3\n"
      "raise OnReachHomeEvent\nstate\nstep 0.5\nget --json /Level/EnemyBase/TowerL2\n"
      "get /Level/EnemyTownHall EnemyTower.health\nstep 2\nstate\n";

  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  const size_t declinedAt = kFirstSample + kCountdownSamples;
  const size_t fightAt = declinedAt + 2;
  ASSERT_EQ(a.size(), fightAt + 2 * kFightSamples + 6) << run.output;

  EXPECT_EQ(a[3], "30");
  EXPECT_EQ(a[4], "1");
  EXPECT_EQ(a[5], "0");
  EXPECT_FALSE(ExpectGet(a[6]).active) << "level 1 shows enemy base children 2 and 3 only: " << a[6];
  EXPECT_FALSE(ExpectGet(a[7]).active) << "the bridge is open: " << a[7];
  float left = 0;
  ASSERT_EQ(std::sscanf(a[9].c_str(), "level 1 countdown %f", &left), 1) << "the first countdown runs: " << a[9];
  EXPECT_GT(left, 59) << "and has just begun: " << a[9];

  // Sixty seconds after the one-second delay the wave starts: both armies march.
  size_t waveAt = 0;
  for (size_t i = kFirstSample; i < kFirstSample + kCountdownSamples && !waveAt; ++i)
    if (FightOn(a[i])) waveAt = i;
  ASSERT_GT(waveAt, kFirstSample) << "the wave never started:\n" << a[kFirstSample + kCountdownSamples - 1];
  const float waveTime = 2.0f * static_cast<float>(waveAt - kFirstSample + 1);  // seconds after the countdown's look
  EXPECT_GE(waveTime, left) << "not before the countdown ran out: " << a[waveAt];
  for (size_t i = kFirstSample; i < waveAt; ++i) EXPECT_EQ(a[i].find("Attacking"), std::string::npos) << a[i];
  EXPECT_EQ(Army(a[waveAt - 1], "player"), "player 5 Swordsman 5 (Ready 5)") << a[waveAt - 1];
  EXPECT_EQ(Army(a[waveAt - 1], "enemy"), "enemy 1 Swordsman 1 (Ready 1)")
      << "level 1 fields one swordsman: " << a[waveAt - 1];
  EXPECT_NE(Army(a[waveAt], "player").find("Attacking 5"), std::string::npos) << a[waveAt];
  EXPECT_NE(Army(a[waveAt], "enemy").find("Attacking 1"), std::string::npos) << a[waveAt];
  EXPECT_EQ(a[declinedAt], "tapped /PopupUI/FreeUnitPopup/NoThanks");
  EXPECT_GT(ExpectGet(a[fightAt - 1]).pos.z, 75) << "the character reached the enemy's town hall: " << a[fightAt - 1];

  // The hall falls; the fight is off, the enemy army is struck down and the victors go home to rest.
  size_t fellAt = 0;
  for (int i = 0; i < kFightSamples && !fellAt; ++i)
    if (std::stof(a[fightAt + 2 * i + 1]) <= 0) fellAt = fightAt + 2 * i;
  ASSERT_GT(fellAt, 0u) << "the enemy's town hall still stands after 5 minutes: " << a[fightAt + 2 * kFightSamples - 2];
  const size_t settled = fellAt + 2 * 3;  // 6 s on: the army is struck down 2 s after the fall
  ASSERT_LT(settled, fightAt + 2 * kFightSamples);
  EXPECT_FALSE(FightOn(a[fellAt])) << a[fellAt];
  EXPECT_EQ(ArmySize(Army(a[settled], "enemy")), 0) << a[settled];
  EXPECT_EQ(Army(a[settled], "player").find("Attacking"), std::string::npos) << a[settled];
  EXPECT_FALSE(FightOn(a[settled])) << "no wave starts until the player is home: " << a[settled];

  // Home again: level 2's enemy base and a stronger town hall, and its countdown 2 s later.
  const size_t homeAt = fightAt + 2 * kFightSamples + 2;
  EXPECT_EQ(a[homeAt].rfind("level 2 countdown - ", 0), 0u) << a[homeAt];
  EXPECT_TRUE(ExpectGet(a[homeAt + 1]).active) << "level 2 shows one more enemy building: " << a[homeAt + 1];
  EXPECT_EQ(a[homeAt + 2], "207") << "the enemy's town hall rebuilt for level 2";
  EXPECT_NE(a[homeAt + 3].find(" countdown 60 "), std::string::npos)
      << "a new countdown, in its first second: " << a[homeAt + 3];
  std::printf(
      "the wave started %.0f s after the countdown showed %.1f; the enemy's town hall fell %zu s after the march\n",
      waveTime, left, fellAt - fightAt + 2);
}
