// A new player's first level on the shipped map, from a fresh save to the start of level 2, played
// with the stick and taps only: mine the rocks, raise the town hall, the auto miner, the market and
// the blacksmith in the tutorial's order, empty the miner, sell at the market, upgrade at the
// blacksmith, raise the hospital and the swordsman barrack, then march with the army on the enemy's
// town hall once the countdown runs out (declining the free-unit offer that comes up ten seconds
// before the wave) and walk home through the home trigger.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "sim_run.h"

using bf::Vector2;
using scenario::Answers;
using scenario::RunSim;

namespace {

// The legs are reckoned at 4.79 m/s with the stick held all the way; on open ground the character
// covers a little more (5 m/s), which every stop on the way allows for.
constexpr float kPlayerSpeed = 4.79f;

// Builds the console script and remembers which answers belong to which read, and the game clock
// at each read (the sum of the steps asked for so far).
class Play {
 public:
  // Straight to `to` at full speed, stopping `shortBy` metres before it (beside a rock).
  void Walk(Vector2 to, float shortBy = 0) {
    const Vector2 d = to - at_;
    const float length = d.Magnitude();
    if (length < 1e-3f) return;
    const float run = length - shortBy;
    char line[96];
    std::snprintf(line, sizeof line, "stick %.4f %.4f\n", d.x / length, d.y / length);
    script_ += line;
    Step(run / speed_);
    script_ += "release\n";
    at_ = at_ + d * (run / length);
  }
  void WalkAll(const std::vector<Vector2>& legs) {
    for (const Vector2& to : legs) Walk(to);
  }
  void Step(float seconds) {
    char line[48];
    std::snprintf(line, sizeof line, "step %.3f\n", seconds);
    script_ += line;
    clock_ += seconds;
  }
  void Line(const std::string& line) { script_ += line + "\n"; }
  // Where the character is, after a walk the script cannot see the end of.
  void SetAt(Vector2 at) { at_ = at; }
  // The pace the legs are reckoned at, for a long walk over open ground.
  void SetSpeed(float metresPerSecond) { speed_ = metresPerSecond; }

  // A read answered with one line (a tap's answer counts as one).
  void Read(const std::string& label, const std::string& command) { Add(label, command, false); }
  // `ui`: the popup line, then a line per tappable button.
  void Ui(const std::string& label) { Add(label, "ui", true); }
  void Tap(const std::string& label, const std::string& path) { Read(label, "tap " + path); }

  const std::string& script() const { return script_; }
  float ClockOf(const std::string& label) const { return clocks_.at(label); }

  // The answers of a run, by label; empty when the answers do not line up with the reads.
  std::map<std::string, std::vector<std::string>> Split(const std::vector<std::string>& answers) const {
    std::map<std::string, std::vector<std::string>> out;
    size_t i = 0;
    for (const Entry& e : reads_) {
      if (i >= answers.size()) return {};
      std::vector<std::string>& lines = out[e.label];
      lines.push_back(answers[i++]);
      if (e.ui)
        while (i < answers.size() && answers[i].rfind("button ", 0) == 0) lines.push_back(answers[i++]);
    }
    std::vector<std::string>& rest = out["rest"];
    rest.assign(answers.begin() + static_cast<std::ptrdiff_t>(i), answers.end());
    return out;
  }

 private:
  struct Entry {
    std::string label;
    bool ui = false;
  };
  void Add(const std::string& label, const std::string& command, bool ui) {
    EXPECT_EQ(clocks_.count(label), 0u) << "two reads labelled " << label;
    script_ += command + "\n";
    reads_.push_back({label, ui});
    clocks_[label] = clock_;
  }

  std::string script_;
  std::vector<Entry> reads_;
  std::map<std::string, float> clocks_;
  Vector2 at_;  // where the character is; SetAt gives the start
  float speed_ = kPlayerSpeed;
  float clock_ = 0;
};

const std::string kCard = "/PopupUI/BaseInfoPopup";
const std::string kMarket = "/PopupUI/MarketPopup";
const std::string kSmith = "/PopupUI/BlacksmithPopup";
const std::string kOffer = "/PopupUI/FreeUnitPopup";

bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

}  // namespace

TEST(NewPlayerScenario, AFreshSavePlaysTheTutorialWinsTheFirstWaveAndStartsLevelTwo) {
  auto dir = scenario::SaveDirFor("new_player");
  std::filesystem::remove_all(dir);
  // Where the map puts the start, the rocks and the slots (a slot's trigger is the pad in front of
  // its building, its upgrade zone in front of that). The legs between them run down the lanes of
  // the base, clear of the pads and zones on the way.
  const std::string base = "/Level/Base/", rocks = "/Level/Rocks/";
  const std::vector<std::string> names = {"/Level/Player", "/Level/Home", base + "AutoMiner/Stage3/Miner/CollectPoint"};
  std::vector<std::string> paths = names;
  for (const char* r : {"RockN1", "RockN0", "RockW0", "RockW1", "RockW2", "RockW3"}) paths.push_back(rocks + r);
  for (const char* b : {"PlayerTownHall", "AutoMiner", "Marketplace", "Blacksmith", "Hospital", "BarrackSwordsman"}) {
    paths.push_back(base + b);
    paths.push_back(base + b + "/UpgradeZone");
  }
  auto map = scenario::PositionsOf(paths);
  ASSERT_EQ(map.size(), paths.size());
  auto ground = [&map](const std::string& path) { return Vector2{map[path].x, map[path].z}; };
  // The middle of the pad: 3 m deep, it lies between the building and its zone 1.4 m further south.
  auto padOf = [&](const char* b) {
    const Vector2 slot = ground(base + b), zone = ground(base + b + "/UpgradeZone");
    return Vector2{slot.x, zone.y + 2.9f};
  };
  auto zoneOf = [&](const char* b) { return ground(base + b + "/UpgradeZone"); };
  Play p;
  p.SetAt(ground("/Level/Player"));
  p.Step(0.05f);  // the start-up scene hands over to the level
  p.Read("state0", "kv get-int TutorialState");
  p.Read("built0", "kv get-int BaseCompleted");
  p.Read("level0", "kv get-int LevelNo");
  p.Read("tutorial0", "tutorial");

  // The two rocks in front of the start, then the west cluster: eight bricks each, knocked loose
  // while the character stands beside a rock with its tool swinging.
  for (const char* rock : {"RockN1", "RockN0", "RockW0", "RockW1", "RockW2", "RockW3"}) {
    p.Walk(ground(rocks + rock), 1.6f);
    p.Step(1.5f);
  }
  p.Read("mined", "kv get-int Rock");

  // The town hall: back round the cluster and onto the pad in front of the hall, from the south.
  const Vector2 hallPad = padOf("PlayerTownHall");
  p.WalkAll({{-18, -26}, {hallPad.x - 4, hallPad.y - 3.5f}, hallPad});
  p.Step(5);
  p.Read("state1", "kv get-int TutorialState");
  p.Read("tutorial1", "tutorial");
  p.Ui("hallCard");
  p.Tap("hallOk", kCard + "/Ok");
  p.Step(0.2f);

  // The auto miner's slot shows first; then the market's.
  p.Walk(padOf("AutoMiner"));
  p.Step(5.5f);
  p.Read("state2", "kv get-int TutorialState");
  p.Read("built2", "kv get-int BaseCompleted");
  p.Ui("minerCard");
  p.Tap("minerOk", kCard + "/Ok");
  p.Step(0.2f);

  const Vector2 pad = ground(base + "AutoMiner/Stage3/Miner/CollectPoint");  // the miner's collection point
  p.Walk(pad);
  p.Step(0.5f);
  p.Read("firstHaul", "kv get-int Rock");
  p.Walk(padOf("Marketplace"));  // the market, with what there is
  p.Step(4);
  p.Walk(pad);  // the miner again, for the rest
  p.Step(0.5f);
  p.Walk(padOf("Marketplace"));
  p.Step(4);
  p.Read("state3", "kv get-int TutorialState");
  p.Read("built3", "kv get-int BaseCompleted");
  p.Ui("marketCard");
  p.Tap("marketOk", kCard + "/Ok");
  p.Step(0.2f);

  // The blacksmith, west along the row past the market's finished pad (north of its zone).
  p.Walk(pad);
  p.Step(0.5f);
  p.Walk(padOf("Blacksmith"));
  p.Step(8.5f);
  p.Read("state4", "kv get-int TutorialState");
  p.Read("tutorial4", "tutorial");
  p.Ui("smithCard");
  p.Tap("smithOk", kCard + "/Ok");
  p.Step(0.2f);

  // In step 4 the miner's content, collected in one go, moves the tutorial on.
  p.Walk(pad);
  p.Step(0.5f);
  p.Read("haul", "kv get-int Rock");
  p.Read("state5", "kv get-int TutorialState");

  // The market's pad: the tutorial's sale.
  // East along the row's pads, clear of the town hall's zone in front of its pad.
  p.WalkAll({{zoneOf("Marketplace").x - 5, pad.y}, zoneOf("Marketplace")});
  p.Step(1);
  p.Ui("marketPopup");
  p.Tap("sell", kMarket + "/AdBuy");
  p.Step(0.5f);
  p.Ui("afterSale");
  p.Read("coins", "kv get-int Coin");
  p.Read("soldRock", "kv get-int Rock");
  p.Read("state6", "kv get-int TutorialState");

  // The blacksmith's pad: a damage upgrade.
  // Round the front of the zones, south of the rocks before the start, to the blacksmith's zone.
  p.WalkAll({{zoneOf("Marketplace").x, -65}, {zoneOf("Blacksmith").x, -65}, zoneOf("Blacksmith")});
  p.Step(1);
  p.Ui("smithPopup");
  p.Tap("upgrade", kSmith + "/DamageHolder/DamageButton");
  p.Step(0.3f);
  p.Read("coinsLeft", "kv get-int Coin");
  p.Read("state7", "kv get-int TutorialState");
  p.Read("built7", "kv get-int BaseCompleted");
  p.Tap("smithClose", kSmith + "/Close");
  p.Step(0.3f);
  p.Ui("smithClosed");

  // The miner once more for the hospital and the barrack.
  const Vector2 smithPad = padOf("Blacksmith");
  p.WalkAll({{smithPad.x + 6, smithPad.y}, pad});
  p.Step(0.5f);
  p.Read("lastHaul", "kv get-int Rock");
  p.Walk(padOf("Hospital"));
  p.Step(8.5f);
  p.Read("state8", "kv get-int TutorialState");
  p.Read("built8", "kv get-int BaseCompleted");
  p.Ui("hospitalCard");
  p.Tap("hospitalOk", kCard + "/Ok");
  p.Step(0.2f);
  // Up the lane between the market and the hospital to the barrack's pad.
  const Vector2 hospital = padOf("Hospital"), barrack = padOf("BarrackSwordsman");
  p.WalkAll({{hospital.x - 5.5f, hospital.y}, {hospital.x - 5.5f, barrack.y - 4}, {barrack.x, barrack.y - 4}, barrack});
  p.Step(8.5f);
  p.Read("state9", "kv get-int TutorialState");
  p.Read("barrackState", "state");
  p.Ui("barrackCard");
  p.Tap("barrackOk", kCard + "/Ok");
  p.Step(3.5f);
  p.Read("fenceGone", "tutorial");
  p.Read("beforeCountdown", "state");
  p.Step(1);
  p.Read("countdown", "state");

  // Nothing to do through the countdown; then over the bridge with the army and into the enemy's hall.
  p.Step(61);
  p.Read("wave", "state");
  // Ten seconds before the wave the free-unit offer took the screen and the stick; declined.
  p.Ui("unitOffer");
  p.Tap("unitsDeclined", kOffer + "/NoThanks");
  p.Step(0.3f);
  p.WalkAll({{barrack.x - 5.5f, barrack.y - 3.5f}, {4.5f, -20}, {3, 12}, {3, 78}});
  p.Line("stick 0 1");
  p.Step(10);
  p.Line("release");
  p.Read("hall", "get /Level/EnemyTownHall EnemyTower.health");
  p.Read("edge", "get --json /Level/Player");
  p.SetAt({3.5f, 109.65f});  // pressed on through where the hall stood, up to the map's edge
  p.Read("afterFall", "state");
  p.Step(8);
  p.Read("homeShown", "tutorial");
  // The win's coin reward has taken the screen; the player declines it and has the stick back.
  p.Read("declined", "tap /PopupUI/RewardCoinPopup/NoThanks");
  p.Step(0.5f);

  // Home, down the lane east of the town hall to the home trigger in front of it.
  const Vector2 home = ground("/Level/Home");
  p.SetSpeed(5);
  p.WalkAll({{3, 12}, {4.5f, -20}, {6.5f, -45}, {6.5f, home.y + 4}, home});
  p.Step(1.5f);
  p.Read("home", "get --json /Level/Player");
  p.Read("level2", "kv get-int LevelNo");
  p.Read("built10", "kv get-int BaseCompleted");
  p.Read("state10", "kv get-int TutorialState");
  p.Read("tutorial10", "tutorial");
  p.Read("level2State", "state");
  p.Line("events");

  // Only the stick, taps, steps and reads: nothing set, called or raised behind the player's back.
  std::istringstream lines(p.script());
  for (std::string line; std::getline(lines, line);) {
    const std::string word = line.substr(0, line.find(' '));
    const bool play =
        word == "stick" || word == "release" || word == "touch" || word == "untouch" || word == "tap" || word == "step";
    const bool read = word == "get" || word == "state" || word == "tutorial" || word == "ui" || word == "events" ||
                      word == "tree" || word == "find" || word == "army" || word == "losses" ||
                      line.rfind("kv get-", 0) == 0;
    EXPECT_TRUE(play || read) << "not a player's input nor a read: " << line;
  }

  auto run = RunSim(dir, p.script(), "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  EXPECT_FALSE(Has(run.output, "error")) << run.output;
  auto r = p.Split(Answers(run.output));
  ASSERT_FALSE(r.empty()) << run.output;
  auto one = [&r](const std::string& label) { return r[label].front(); };
  auto integer = [&one](const std::string& label) { return std::stoi(one(label)); };
  auto cardOpen = [&r](const std::string& label) {
    EXPECT_EQ(r[label].front(), "open " + kCard + " BaseInfoPopup") << label;
  };

  EXPECT_EQ(one("state0"), "0");
  EXPECT_EQ(one("built0"), "0");
  EXPECT_EQ(one("level0"), "1");
  EXPECT_EQ(one("tutorial0").rfind("step 0 unlocked 0 slots PlayerTownHall arrows 0>PlayerTownHall:on", 0), 0u)
      << one("tutorial0");
  EXPECT_EQ(one("mined"), "48") << "six rocks of eight bricks";

  EXPECT_EQ(one("state1"), "1") << "the town hall stands";
  EXPECT_TRUE(Has(one("tutorial1"), "slots PlayerTownHall,AutoMiner ")) << one("tutorial1");
  cardOpen("hallCard");
  EXPECT_EQ(one("state2"), "2") << "the auto miner stands";
  EXPECT_EQ(one("built2"), "1") << "which unlocks the market";
  cardOpen("minerCard");
  EXPECT_GT(integer("firstHaul"), 8) << "the miner had started filling";
  EXPECT_EQ(one("state3"), "3") << "the market stands";
  EXPECT_EQ(one("built3"), "3") << "which unlocks the blacksmith";
  cardOpen("marketCard");
  EXPECT_EQ(one("state4"), "4") << "the blacksmith stands";
  EXPECT_TRUE(Has(one("tutorial4"), "arrows 2>CollectPoint:on")) << "the way to the miner: " << one("tutorial4");
  cardOpen("smithCard");

  EXPECT_GE(integer("haul"), 20);
  EXPECT_EQ(one("state5"), "5") << "the miner collected in one go";
  EXPECT_EQ(one("marketPopup"), "open " + kMarket + " MarketPopupUI");
  bool sale = false;
  for (const std::string& l : r["marketPopup"])
    sale = sale || Has(l, "button " + kMarket + "/AdBuy \"Sell " + one("haul"));
  EXPECT_TRUE(sale) << "the tutorial's sale offers every brick carried";
  EXPECT_EQ(one("afterSale"), "no popup open");
  EXPECT_GT(integer("coins"), 0);
  EXPECT_EQ(one("soldRock"), "0");
  EXPECT_EQ(one("state6"), "6") << "coins from the market";

  EXPECT_EQ(one("smithPopup"), "open " + kSmith + " BlackSmithPopupUI");
  EXPECT_EQ(one("upgrade"), "tapped " + kSmith + "/DamageHolder/DamageButton");
  EXPECT_LT(integer("coinsLeft"), integer("coins")) << "the upgrade was paid";
  EXPECT_EQ(one("state7"), "7") << "an upgrade at the blacksmith";
  EXPECT_EQ(one("built7"), "4") << "which unlocks the hospital";
  EXPECT_EQ(one("smithClosed"), "no popup open");

  EXPECT_GE(integer("lastHaul"), 60) << "enough for the hospital and the barrack";
  EXPECT_EQ(one("state8"), "8") << "the hospital stands";
  EXPECT_EQ(one("built8"), "5") << "which unlocks the swordsman barrack";
  cardOpen("hospitalCard");
  EXPECT_EQ(one("state9"), "9") << "the swordsman barrack stands";
  cardOpen("barrackCard");
  EXPECT_EQ(one("barrackState").rfind("level 1 countdown - ", 0), 0u) << "no countdown yet: " << one("barrackState");
  EXPECT_TRUE(Has(one("fenceGone"), "fence off")) << one("fenceGone");
  EXPECT_EQ(one("beforeCountdown").rfind("level 1 countdown - ", 0), 0u)
      << "3.5 s after the card: " << one("beforeCountdown");
  float left = 0;
  ASSERT_EQ(std::sscanf(one("countdown").c_str(), "level 1 countdown %f", &left), 1)
      << "4.5 s after the card: " << one("countdown");
  EXPECT_GT(left, 59);

  EXPECT_TRUE(Has(one("wave"), "player 5 Swordsman 5 (Attacking 5)")) << one("wave");
  EXPECT_TRUE(Has(one("wave"), "fight on")) << one("wave");
  EXPECT_EQ(one("unitOffer"), "open " + kOffer + " FreeUnitPopupUI");
  bool decline = false;
  for (const std::string& l : r["unitOffer"]) decline = decline || l == "button " + kOffer + "/NoThanks \"No thanks\"";
  EXPECT_TRUE(decline) << "the offer's decline shows 2 s after it opens";
  EXPECT_LE(std::stof(one("hall")), 0) << "the enemy's town hall is down";
  const scenario::Got edge = scenario::ExpectGet(one("edge"));
  EXPECT_NEAR(edge.pos.x, 3.5f, 0.5f) << one("edge");
  EXPECT_NEAR(edge.pos.z, 109.65f, 0.2f) << "through where the hall stood, to the map's edge: " << one("edge");
  EXPECT_TRUE(Has(one("afterFall"), "enemy 0 fight off")) << one("afterFall");
  EXPECT_TRUE(Has(one("homeShown"), "home on")) << one("homeShown");

  const scenario::Got homeGot = scenario::ExpectGet(one("home"));
  // The walk ended in or just past the trigger's 5 m square (the stick walks a little faster on open
  // ground than the legs reckon).
  EXPECT_LT(Vector2(homeGot.pos.x - home.x, homeGot.pos.z - home.y).Magnitude(), 4.0f) << one("home");
  EXPECT_TRUE(Has(one("tutorial10"), "home off")) << "the trigger is spent: " << one("tutorial10");
  EXPECT_EQ(one("level2"), "2");
  EXPECT_EQ(one("built10"), "6") << "one more slot for the won battle";
  EXPECT_EQ(one("state10"), "9");
  EXPECT_TRUE(Has(one("tutorial10"),
                  "unlocked 6 slots PlayerTownHall,Marketplace,AutoMiner,Blacksmith,Hospital,"
                  "BarrackSwordsman,BarrackArcher "))
      << one("tutorial10");
  EXPECT_EQ(one("level2State").rfind("level 2 countdown ", 0), 0u) << one("level2State");

  // The analytics saw every tutorial step once, in order, and the level's win and the next start.
  std::vector<std::string> steps;
  bool won = false, next = false;
  for (const std::string& l : r["rest"]) {
    const auto j = nlohmann::json::parse(l, nullptr, false);
    if (!j.is_object()) continue;
    const std::string event = j.value("event", "");
    std::map<std::string, nlohmann::json> params;
    for (const auto& kv : j["params"]) params[kv[0].get<std::string>()] = kv[1];
    if (event == "tutorial") steps.push_back(params["step"].get<std::string>());
    won = won || (event == "level_finish" && params["level_number"] == 1 && params["result"] == "win");
    next = next || (event == "level_start" && params["level_number"] == 2);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"build_townhall", "build_mine", "build_market", "build_blacksmith",
                                             "collect_mine_rock", "get_market_gold", "upgrade_at_blacksmith",
                                             "build_hospital", "build_first_barrack"}));
  EXPECT_TRUE(won);
  EXPECT_TRUE(next);
  std::printf("fresh save to level 2 by %.1f game seconds (the barrack stood by %.1f s, the wave began by %.1f s)\n",
              p.ClockOf("level2"), p.ClockOf("state9"), p.ClockOf("wave"));
}
