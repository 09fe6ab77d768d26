// The tutorial on the shipped level, through the headless game: a new player sees the town-hall
// slot alone, builds it and is shown the miner's slot; with the first barrack up the bridge opens
// and the first countdown runs; after the won wave the way home opens, and walking in raises the
// level and unlocks the next slot. Where a stretch of play is not the point (the middle of the
// tutorial, the fight itself), the script sets the save or strikes the hall from the console;
// each such shortcut is one step of the script, so a later run can play that stretch instead.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "sim_run.h"

using bf::Vector2;
using scenario::Lines;
using scenario::RunSim;

namespace {

constexpr float kPlayerSpeed = 4.79f;  // metres per second with the stick held all the way

// A console script whose answers are read back by the command that asked: every command answers
// with one line.
class Script {
 public:
  void Do(const std::string& command) { commands_.push_back(command); }
  // Returns the answer's position.
  size_t Ask(const std::string& command) {
    commands_.push_back(command);
    return commands_.size() - 1;
  }
  // Stick moves along straight legs at full speed; the character ends up at the last point.
  void Walk(Vector2 from, const std::vector<Vector2>& legs) {
    for (const Vector2& to : legs) {
      const Vector2 d = to - from;
      const float length = d.Magnitude();
      char line[96];
      std::snprintf(line, sizeof line, "stick %.4f %.4f", d.x / length, d.y / length);
      Do(line);
      std::snprintf(line, sizeof line, "step %.3f", length / kPlayerSpeed);
      Do(line);
      from = to;
    }
    Do("release");
  }
  std::string Text() const {
    std::string out;
    for (const std::string& c : commands_) out += c + "\n";
    return out;
  }
  size_t size() const { return commands_.size(); }

 private:
  std::vector<std::string> commands_;
};

bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// The seconds left of a `state` line's countdown; -1 when none runs.
float Countdown(const std::string& state) {
  float left = -1;
  const size_t at = state.find(" countdown ");
  if (at != std::string::npos) std::sscanf(state.c_str() + at, " countdown %f", &left);
  return left;
}

// The part of a `tutorial` line from a word on to the next word of the line's own ("arrows",
// "rock", ...), for messages that name what went wrong.
std::string Field(const std::string& line, const std::string& word) {
  static const char* const kWords[] = {"step ",      "unlocked ", "slots ", "arrows ", "rock ",
                                       "enemyBase ", "chest ",    "home ",  "fence "};
  const size_t at = line.find(word + " ");
  if (at == std::string::npos) return "";
  size_t end = std::string::npos;
  for (const char* w : kWords) {
    const size_t next = line.find(std::string(" ") + w, at + 1);
    if (next != std::string::npos && next < end) end = next;
  }
  return line.substr(at + word.size() + 1, end == std::string::npos ? std::string::npos : end - at - word.size() - 1);
}

// The save of a player who has played the tutorial up to the hospital: the five first buildings
// stand, "BaseCompleted" shows the swordsman barrack, and the bricks for it are in hand.
void SaveAfterHospital(Script& s) {
  for (const char* key : {"BaseCompleted 5", "TutorialState 8", "PlayerTownHall 20", "Marketplace 25", "AutoMiner 20",
                          "Blacksmith 30", "Hospital 30", "Rock 30"})
    s.Do(std::string("kv set-int ") + key);
}

}  // namespace

TEST(TutorialScenario, ANewPlayerIsLedFromTheTownHallToTheFirstWaveAndHome) {
  auto dir = scenario::SaveDirFor("tutorial");
  std::filesystem::remove_all(dir);
  // Where the map puts the start, the pads and home. A slot's trigger is the 3 m pad in front of its
  // building, with the upgrade zone 1.4 m in front of that; the walks aim at the pad's middle and
  // run up the lane between the town hall and the market.
  const std::string hall = "/Level/Base/PlayerTownHall", barrack = "/Level/Base/BarrackSwordsman";
  auto at = scenario::PositionsOf({"/Level/Player", "/Level/Home", hall + "/UpgradeZone", barrack + "/UpgradeZone",
                                   "/Level/Rocks/RockN0", "/Level/Rocks/RockN1"});
  ASSERT_EQ(at.size(), 6u);
  auto ground = [&at](const std::string& path) { return Vector2{at[path].x, at[path].z}; };
  auto padOf = [&](const std::string& slot) { return ground(slot + "/UpgradeZone") + Vector2{0, 2.9f}; };
  const Vector2 start = ground("/Level/Player"), hallPad = padOf(hall), barrackPad = padOf(barrack),
                homeAt = ground("/Level/Home");
  Script s;

  // A fresh game: the town-hall slot alone, and with no bricks the rock marker in place of its arrow.
  s.Do("kv set-int Rock 20");
  s.Do("frames 2");
  const size_t fresh = s.Ask("tutorial");
  s.Do("step 1.2");
  s.Do("kv set-int Rock 0");
  s.Do("step 0.2");
  const size_t noBricks = s.Ask("tutorial");
  s.Do("kv set-int Rock 20");

  // The town hall: walk onto its slot with the 20 bricks it needs.
  s.Walk(start, {hallPad});
  s.Do("step 5");
  const size_t hallBuilt = s.Ask("tutorial");
  const size_t hallStep = s.Ask("kv get-int TutorialState");
  s.Do("kv set-int Rock 1");
  s.Do("step 0.2");
  const size_t mineArrow = s.Ask("tutorial");

  // Up to the hospital by the save; the next load of the level is the player's next session.
  SaveAfterHospital(s);
  s.Do("scene 1");
  s.Do("frames 2");
  const size_t afterHospital = s.Ask("tutorial");
  const size_t calm = s.Ask("state");

  // The first barrack: its 30 bricks, the bridge opens 3 s after it stands, and the countdown runs
  // 4 s after the player closes the barrack's info card.
  s.Walk(start, {{3.5f, -58}, {6.5f, -55}, {6.5f, -45}, {barrackPad.x, barrackPad.y - 4}, barrackPad});
  s.Do("step 6.7");
  const size_t barrackBuilt = s.Ask("tutorial");
  s.Do("step 3.2");
  const size_t bridgeOpen = s.Ask("tutorial");
  const size_t cardOpen = s.Ask("state");
  s.Do("tap /PopupUI/BaseInfoPopup/Ok");
  s.Do("step 4.1");
  const size_t countdown = s.Ask("state");

  // The wave marches at the countdown's end; the enemy base is marked.
  s.Do("step 58");
  const size_t lastSeconds = s.Ask("state");
  s.Do("step 4");
  const size_t wave = s.Ask("state");
  const size_t marchMarked = s.Ask("tutorial");

  // The fight is another scenario's: its end is the enemy's town hall down.
  s.Do("call /Level/EnemyTownHall ALife.TakeDamage 100000");
  s.Do("step 1");
  const size_t won = s.Ask("tutorial");
  s.Do("step 5.5");
  const size_t stillClosed = s.Ask("tutorial");
  s.Do("step 0.6");
  const size_t homeOpen = s.Ask("tutorial");

  // The win's coin reward takes the screen 6.5 s after the fall; the player declines it.
  s.Do("step 1.5");
  s.Do("tap /PopupUI/RewardCoinPopup/NoThanks");
  s.Do("step 0.3");

  // Home: from the barrack down the lane into the trigger in front of the town hall, stopping
  // just inside its 5 m square.
  s.Walk(barrackPad, {{6.5f, barrackPad.y - 4}, {6.5f, homeAt.y + 4}, homeAt + Vector2{2, 0}});
  s.Do("frames 1");
  const size_t home = s.Ask("tutorial");
  const size_t level = s.Ask("kv get-int LevelNo");
  s.Do("step 0.6");
  const size_t nextSlot = s.Ask("tutorial");
  s.Do("step 2");
  const size_t nextWave = s.Ask("state");

  auto run = RunSim(dir, s.Text(), "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Lines(run.output);
  ASSERT_EQ(a.size(), s.size()) << run.output;

  EXPECT_EQ(Field(a[fresh], "slots"), "PlayerTownHall") << a[fresh];
  EXPECT_EQ(Field(a[fresh], "arrows"), "0>PlayerTownHall:on") << a[fresh];
  EXPECT_EQ(Field(a[fresh], "fence"), "on");
  EXPECT_EQ(Field(a[noBricks], "arrows"), "0>PlayerTownHall:off") << "no bricks, no building: " << a[noBricks];
  // The nearer of the two rocks in front of the start is RockN1.
  EXPECT_EQ(Field(a[noBricks], "rock"), "on>RockN1") << a[noBricks];

  // The miner's slot shows as soon as the town hall stands, before the market's.
  EXPECT_EQ(Field(a[hallBuilt], "slots"), "PlayerTownHall,AutoMiner") << a[hallBuilt];
  EXPECT_EQ(Field(a[hallBuilt], "unlocked"), "0");
  EXPECT_EQ(a[hallStep], "1");
  EXPECT_EQ(Field(a[hallBuilt], "arrows"), "2>AutoMiner:off") << "every brick went in: " << a[hallBuilt];
  // The rock marker shows the rock nearest the character, on the hall's pad now.
  const bool n0Nearer =
      (ground("/Level/Rocks/RockN0") - hallPad).Magnitude() < (ground("/Level/Rocks/RockN1") - hallPad).Magnitude();
  EXPECT_EQ(Field(a[hallBuilt], "rock"), n0Nearer ? "on>RockN0" : "on>RockN1");
  EXPECT_EQ(Field(a[mineArrow], "arrows"), "2>AutoMiner:on") << a[mineArrow];
  EXPECT_EQ(Field(a[mineArrow], "rock"), "off");

  EXPECT_EQ(Field(a[afterHospital], "slots"),
            "PlayerTownHall,Marketplace,AutoMiner,Blacksmith,Hospital,BarrackSwordsman")
      << a[afterHospital];
  EXPECT_EQ(Field(a[afterHospital], "arrows"), "5>BarrackSwordsman:on") << "only the unfinished slot asks";
  EXPECT_EQ(Field(a[afterHospital], "fence"), "on");
  EXPECT_EQ(Countdown(a[calm]), -1) << "no barrack was ever built: " << a[calm];

  EXPECT_EQ(Field(a[barrackBuilt], "step"), "9") << a[barrackBuilt];
  EXPECT_EQ(Field(a[barrackBuilt], "arrows"), "-");
  EXPECT_EQ(Field(a[barrackBuilt], "fence"), "on") << "the bridge opens 3 s after the barrack stands";
  EXPECT_EQ(Field(a[bridgeOpen], "fence"), "off") << a[bridgeOpen];
  EXPECT_LT(Countdown(a[cardOpen]), 0) << "no countdown while the info card is open: " << a[cardOpen];
  EXPECT_GT(Countdown(a[countdown]), 58) << "the first countdown has just begun: " << a[countdown];

  EXPECT_TRUE(Has(a[lastSeconds], " fight off")) << "a countdown of 60 s: " << a[lastSeconds];
  EXPECT_TRUE(Has(a[wave], " fight on")) << a[wave];
  EXPECT_EQ(Field(a[marchMarked], "enemyBase"), "on>EnemyBaseMarkerTarget") << a[marchMarked];

  EXPECT_EQ(Field(a[won], "enemyBase"), "off") << a[won];
  EXPECT_EQ(Field(a[won], "chest"), "on>ChestSpot");
  EXPECT_EQ(Field(a[won], "home"), "off");
  EXPECT_EQ(Field(a[stillClosed], "home"), "off") << "the way home opens 7 s after the fall";
  EXPECT_EQ(Field(a[homeOpen], "home"), "on") << a[homeOpen];

  EXPECT_EQ(Field(a[home], "home"), "off") << a[home];
  EXPECT_EQ(Field(a[home], "chest"), "off");
  EXPECT_EQ(Field(a[home], "unlocked"), "6");
  EXPECT_EQ(a[level], "2");
  EXPECT_EQ(Field(a[home], "slots"), Field(a[afterHospital], "slots")) << "the archers' slot shows half a second on";
  EXPECT_EQ(Field(a[nextSlot], "slots"),
            "PlayerTownHall,Marketplace,AutoMiner,Blacksmith,Hospital,BarrackSwordsman,BarrackArcher")
      << a[nextSlot];
  // The archers' slot asks for its arrow; the built miner, full by now, asks for the collection arrow.
  EXPECT_EQ(Field(a[nextSlot], "arrows"), "2>CollectPoint:off 6>BarrackArcher:off")
      << "asked for, hidden while no brick is owned";
  EXPECT_TRUE(Has(a[nextWave], "level 2 ")) << a[nextWave];
  EXPECT_GT(Countdown(a[nextWave]), 59) << "the next countdown, 2 s after the homecoming: " << a[nextWave];
}
