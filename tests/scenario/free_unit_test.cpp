// The free-unit offer on the shipped level: ten seconds before the first wave the offer takes the
// screen, a tap on its video button calls in ten soldiers who float down behind the defend lines,
// join the wave and march with it; when the next countdown begins they are lifted away and die out
// of sight, while the barrack's own swordsmen fight on.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::Answers;
using scenario::RunSim;

namespace {

const std::string kOffer = "/PopupUI/FreeUnitPopup";
const std::string kReport = "call " + kOffer + " FreeUnitPopupUI.Reinforcements\n";
constexpr int kLandingLooks = 10;  // one a second after the video

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// "soldiers 10 alive 10 landed 10 chutes 0 mean z -9.2": the value after a word.
float Field(const std::string& report, const std::string& word) {
  std::istringstream in(report);
  for (std::string w; in >> w;)
    if (w == word) {
      if (word == "mean") in >> w;  // "mean z"
      float v = 0;
      in >> v;
      return v;
    }
  return -1e9f;
}

// The heights of the player's living soldiers in an `army player` answer ("... at x,y,z ...").
std::vector<float> LivingHeights(const std::vector<std::string>& lines) {
  std::vector<float> out;
  for (const std::string& l : lines) {
    if (Has(l, " Dead ")) continue;
    const size_t at = l.find(" at ");
    if (at == std::string::npos) continue;
    float x = 0, y = 0, z = 0;
    if (std::sscanf(l.c_str() + at + 4, "%f,%f,%f", &x, &y, &z) == 3) out.push_back(y);
  }
  return out;
}

}  // namespace

TEST(FreeUnitScenario, TheVideoBringsTenSoldiersForTheWaveAndTheNextCountdownLiftsThemAway) {
  auto dir = scenario::SaveDirFor("free_unit");
  std::filesystem::remove_all(dir);
  // Three swordsmen of the player's own; a one-second video that closes itself.
  std::string script =
      "kv set-int PRIVACY_POLICY 1\nkv set-int Swordsman_Count 3\nframes 2\n"
      "ads rewarded_countdown_seconds 1\nads auto_close 1\n"
      "call /Level/Battle AIManager.StartAttackIn 60\n"
      // The offer is asked for once under eleven seconds are left (50 s in), opens 0.5 s later and
      // shows its button 0.3 s after.
      "step 51.9\nui\n";
  for (const char* kind : {"Swordsman", "Archer", "Horseman", "Tank", "Fighter"})
    script += "get " + kOffer + "/Tiles/" + kind + "/Count Text.text\n";
  script += "tap " + kOffer + "/UpgradeAd\n";
  for (int i = 0; i < kLandingLooks; ++i) script += "step 1\n" + kReport;
  // The wave began at 61 s; fifteen seconds into it, the next countdown is asked for.
  script += "state\nstep 14\nstate\nlosses\n" + kReport + "call /Level/Battle AIManager.StartAttackIn 60\n" + kReport;
  // Every one of them is in the air 4.5 s on, and dead at the far point 9.5 s on.
  script += "step 4.5\narmy player\nstep 5\nlosses\narmy player\nevents\n";

  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  size_t i = 0;
  auto next = [&]() -> const std::string& {
    static const std::string none;
    return i < a.size() ? a[i++] : none;
  };
  while (i < a.size() && a[i] != "counting down") ++i;
  ASSERT_LT(i, a.size()) << run.output;
  ++i;
  EXPECT_EQ(next(), "open " + kOffer + " FreeUnitPopupUI");
  bool button = false;
  while (i < a.size() && a[i].rfind("button ", 0) == 0)
    if (next() == "button " + kOffer + "/UpgradeAd \"Watch video\"") button = true;
  EXPECT_TRUE(button) << run.output;
  int promised = 0;
  for (int k = 0; k < 5; ++k) {
    const int n = std::stoi(next());
    EXPECT_GE(n, 1) << "every kind comes";
    promised += n;
  }
  EXPECT_EQ(promised, 10);
  EXPECT_EQ(next(), "tapped " + kOffer + "/UpgradeAd");

  // Down by parachute (the jets flying in) in under ten seconds, every chute folded away.
  std::vector<std::string> landing;
  for (int k = 0; k < kLandingLooks; ++k) landing.push_back(next());
  EXPECT_EQ(Field(landing.front(), "soldiers"), 10) << landing.front();
  EXPECT_LT(Field(landing.front(), "landed"), 10) << "still falling a second after the video: " << landing.front();
  EXPECT_EQ(landing.back().rfind("soldiers 10 alive 10 landed 10 chutes 0 ", 0), 0u) << landing.back();
  const float landedZ = Field(landing.back(), "mean");
  EXPECT_LT(landedZ, -5) << "behind the defend lines: " << landing.back();

  // In the wave with the barrack's three: thirteen attackers, and fifteen seconds on well forward.
  const std::string wave = next();
  EXPECT_TRUE(Has(wave, "player 13 ") && Has(wave, "fight on")) << wave;
  const std::string later = next();
  EXPECT_TRUE(Has(later, "fight on")) << "the enemy's town hall still stands: " << later;
  const std::string losses = next();
  const std::string marched = next();
  EXPECT_EQ(marched.rfind("soldiers 10 alive 10 landed 10 ", 0), 0u) << marched;
  EXPECT_GT(Field(marched, "mean"), landedZ + 10) << "they march on the enemy: " << marched << " (" << losses << ")";
  EXPECT_EQ(next(), "counting down");
  EXPECT_EQ(next().rfind("soldiers 0 ", 0), 0u) << "the new countdown takes them out of the offer's list";

  // 4.5 s into the lift: ten in the air, the barrack's three on the ground.
  auto heights = [&] {
    std::vector<std::string> army;
    while (i < a.size() && Has(a[i], " hp ")) army.push_back(next());
    return LivingHeights(army);
  };
  int up = 0, ground = 0;
  for (float y : heights()) (y > 1 ? up : ground) += 1;
  EXPECT_EQ(up, 10) << run.output;
  EXPECT_EQ(ground, 3) << run.output;

  // All ten died at the far point; the three are still there, on the ground.
  const std::string lost = next();
  EXPECT_EQ(lost.rfind("player 10 ", 0), 0u) << lost << ", 15 s into the wave: " << losses;
  const std::vector<float> left = heights();
  EXPECT_EQ(left.size(), 3u) << run.output;
  for (float y : left) EXPECT_LT(y, 1);
  bool watched = false;
  for (; i < a.size(); ++i)
    watched = watched || (Has(a[i], "video_ads_watch") && Has(a[i], "free_unit_video") && Has(a[i], "watched"));
  EXPECT_TRUE(watched) << "the video was reported under its placement";
}

// Declined with a tap: while the offer is up the character cannot be hurt and the stick is off;
// the decline gives both back and leaves the level as it was.
TEST(FreeUnitScenario, ATapOnNoThanksGivesBackTheStickAndTheCharactersHealth) {
  auto dir = scenario::SaveDirFor("free_unit_declined");
  std::filesystem::remove_all(dir);
  auto run = RunSim(dir,
                    "kv set-int PRIVACY_POLICY 1\nframes 2\n"
                    "call /Level/Battle AIManager.StartAttackIn 60\n"
                    "step 53\n"
                    "get /Level/Player PlayerLife.isActive\n"
                    "stick 0 1\nrelease\n"
                    "tap " +
                        kOffer +
                        "/NoThanks\n"
                        "step 0.3\n"
                        "get /Level/Player PlayerLife.isActive\n"
                        "ui\n"
                        "kv get-int Coin\n" +
                        kReport + "stick 0 1\n",
                    "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> lines = scenario::Lines(run.output);
  std::vector<std::string> a;
  for (const std::string& l : lines)
    if (l.rfind("stepped ", 0) != 0) a.push_back(l);
  const auto at = std::find(a.begin(), a.end(), "counting down");
  ASSERT_NE(at, a.end()) << run.output;
  const std::vector<std::string> got(at + 1, a.end());
  const std::vector<std::string> expected = {
      "0",  // locked under the offer
      "stick held at (0, 1), no joystick is enabled",
      "stick released, no joystick is enabled",
      "tapped " + kOffer + "/NoThanks",
      "1",
      "no popup open",
      "button /Canvas/Settings/SettingsButton \"\"",
      "0",
      "soldiers 0 alive 0 landed 0 chutes 0 mean z 0.0",
      "stick held at (0, 1), direction (0, 1)",
  };
  EXPECT_EQ(got, expected) << run.output;
}
