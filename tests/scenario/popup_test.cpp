// The shipped level's popups through the headless game: the player walks onto the finished town
// hall's upgrade pad, the popup comes up, a tap on its button pays 500 bricks for the next level,
// the close button puts it away and gives the stick back; every building kind's zone opens its own
// popup, and a finished building shows its card.
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::Answers;
using scenario::RunSim;

namespace {

const std::string kHallPopup = "/PopupUI/TownHallPopup";
const std::string kHallButton = kHallPopup + "/LevelUpHolder/LevelUpButton";

}  // namespace

TEST(PopupScenario, ThePlayerWalksOntoTheTownHallsPadAndBuysTheNextLevelWithBricks) {
  auto dir = scenario::SaveDirFor("popup");
  std::filesystem::remove_all(dir);
  // From the start up to the finished town hall's upgrade pad in front of it (where the map puts
  // them); then, after the upgrade and the close, a step off the pad and back on. The privacy notice
  // was accepted on an earlier run, so its buttons stay out of the lists.
  const bf::Vector2 start = scenario::GroundOf("/Level/Player");
  const bf::Vector2 pad = scenario::GroundOf("/Level/Base/PlayerTownHall/UpgradeZone");
  auto run = RunSim(dir,
                    R"(kv set-int PRIVACY_POLICY 1
kv set-int PlayerTownHall 20
kv set-int Rock 600
scene 1
frames 2
ui
)" + scenario::StickLegs(start, {pad}) +
                        R"(release
step 0.5
ui
kv get-int Rock
tap /PopupUI/TownHallPopup/LevelUpHolder/LevelUpButton
kv get-int PlayerTownHallLevel
kv get-int Rock
get /PopupUI/TownHallPopup/LevelUpLevel Text.text
ui
tap /PopupUI/TownHallPopup/Close
step 0.3
ui
stick 0 1
step 0.6
stick 0 -1
step 0.6
release
step 0.3
ui
)",
                    "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::string closeButton = "button " + kHallPopup + "/Close \"X\"";
  // The HUD's settings button stays tappable beside every popup.
  const std::string settingsButton = "button /Canvas/Settings/SettingsButton \"\"";
  const std::vector<std::string> shortOfBricks = {
      "open " + kHallPopup + " TownHallPopupUI",
      settingsButton,
      closeButton,
      "button " + kHallButton + " \"Upgrade Watch video\"",
      "button " + kHallButton + "/AdUpgrade \"Watch video\"",
  };
  std::vector<std::string> expected = {
      "PRIVACY_POLICY=1",
      "PlayerTownHall=20",
      "Rock=600",
      "loading scene 1",
      "no popup open",
      settingsButton,
      // On the pad.
      "open " + kHallPopup + " TownHallPopupUI",
      settingsButton,
      closeButton,
      "button " + kHallButton + " \"Upgrade 500\"",
      "600",  // the walk there spent no bricks
      "tapped " + kHallButton,
      "1",    // the stored level
      "100",  // 500 bricks paid
      "等级  2",
  };
  // The next level's 750 is more than the 100 left: the video alternative shows.
  expected.insert(expected.end(), shortOfBricks.begin(), shortOfBricks.end());
  expected.insert(expected.end(), {"tapped " + kHallPopup + "/Close", "no popup open", settingsButton});
  expected.insert(expected.end(), shortOfBricks.begin(), shortOfBricks.end());
  EXPECT_EQ(Answers(run.output), expected) << run.output;
}

TEST(PopupScenario, EveryFinishedBuildingsZoneOpensItsOwnPopupAndANewBuildingShowsItsCard) {
  auto dir = scenario::SaveDirFor("popup");
  std::filesystem::remove_all(dir);
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"PlayerTownHall", "TownHallPopup"},
      {"Marketplace", "MarketPopup"},
      {"AutoMiner", "AutoMinePopup"},
      {"Blacksmith", "BlacksmithPopup"},
      {"Hospital", "HospitalPopup"},
      {"BarrackSwordsman", "SwordsmanBarrackPopup"},
      {"BarrackArcher", "ArcherBarrackPopup"},
      {"BarrackStables", "StablesPopup"},
      {"WatchTower", "WatchTowerPopup"},
      {"WatchTower2", "WatchTower2Popup"},
      {"Tank", "TankPopup"},
      {"Fighter", "FighterPopup"},
  };
  std::string script = "scene 1\nframes 2\n";
  for (const auto& [kind, popup] : kinds)
    script += "raise OnUpgradeShowEvent " + kind + "\nstep 0.3\nui\nraise OnUpgradeCloseEvent\nstep 0.3\n";
  script +=
      "raise OnBaseCreateEvent 1\n"
      "step 0.3\n"
      "get /PopupUI/BaseInfoPopup/Header/Title Text.text\n"
      "ui\n";
  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  std::vector<std::string> opened;
  for (const std::string& l : a)
    if (l.rfind("open ", 0) == 0) opened.push_back(l);
  ASSERT_EQ(opened.size(), kinds.size() + 1) << run.output;
  for (size_t k = 0; k < kinds.size(); ++k) {
    SCOPED_TRACE(kinds[k].first);
    EXPECT_EQ(opened[k].rfind("open /PopupUI/" + kinds[k].second + " ", 0), 0u) << opened[k];
  }
  EXPECT_EQ(opened.back(), "open /PopupUI/BaseInfoPopup BaseInfoPopup");
  bool titled = false;
  for (const std::string& l : a) titled = titled || l == "Market";
  EXPECT_TRUE(titled) << run.output;
}
