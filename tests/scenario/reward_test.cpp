// The end of a won battle on the shipped level: the chest opens after the enemy town hall falls,
// the coin reward comes up, a decline pays the level's coins and raises the next offer, a video
// pays the multiplied coins, and a claim that ends without the reward leaves the popup usable.
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::Answers;
using scenario::RunSim;

namespace {

const std::string kPopup = "/PopupUI/RewardCoinPopup";
const std::string kWin = "call /Level/EnemyTownHall ALife.TakeDamage 100000\n";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(RewardScenario, WinningOpensTheChestAndTheRewardAndADeclinePaysAndRaisesTheNextOffer) {
  auto dir = scenario::SaveDirFor("reward");
  std::filesystem::remove_all(dir);
  // The popup is asked for 4 s (the chest) + 0.6 s (the lid) + 1.4 s (the burst) after the fall,
  // opens 0.5 s later, shows its claim 0.3 s after that and its decline 2 s after the open.
  // A player who accepted the privacy notice long ago: its buttons stay out of the `ui` lists.
  auto run = RunSim(dir,
                    "kv set-int PRIVACY_POLICY 1\nframes 2\n" + kWin +
                        "step 3.9\n"
                        "get /Level/WinChest WinChest.isOpened\n"
                        "step 0.2\n"
                        "get /Level/WinChest WinChest.isOpened\n"
                        "step 2.3\n"
                        "ui\n"  // 6.4 s: not yet open
                        "step 0.5\n"
                        "ui\n"  // 6.9 s: open, the claim shown
                        "kv get-int CoinMultiplier\n"
                        "get " +
                        kPopup +
                        "/Earned/Count Text.text\n"
                        "step 1.7\n"
                        "ui\n"  // 8.6 s: the decline shown
                        "tap " +
                        kPopup +
                        "/NoThanks\n"
                        "kv get-int Coin\n"
                        "step 0.45\n"
                        "kv get-int Coin\n"
                        "kv get-int CoinMultiplier\n"
                        "ui\n"
                        "kv get-int WaveCount\n"
                        "step 2\n"
                        "kv get-int WaveCount\n"  // the first reward's rate prompt
                        "tap /GameService/Rate/RateCanvas/PopUpBox/LaterButton\n"
                        "raise OnReachHomeEvent\n"
                        "step 3\n"
                        "get /Level/WinChest WinChest.isOpened\n"
                        "kv get-int LevelNo\n" +
                        kWin + "step 7\nui\n",
                    "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  std::vector<std::string> a = Answers(run.output);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.front(), "PRIVACY_POLICY=1");
  a.erase(a.begin());
  ASSERT_EQ(a.size(), 30u) << run.output;
  size_t i = 1;
  EXPECT_EQ(a[i++], "0") << "the chest waits 4 s";
  EXPECT_EQ(a[i++], "1");
  const std::string claim = "button " + kPopup + "/Claim \"Claim x3 300\"";
  const std::string decline = "button " + kPopup + "/NoThanks \"No thanks\"";
  EXPECT_FALSE(Has(a[i], "open " + kPopup)) << a[i];
  i += 2;
  ASSERT_EQ(a[i++], "open " + kPopup + " RewardCoinPopup");
  i++;  // the settings button
  EXPECT_EQ(a[i++], claim);
  EXPECT_EQ(a[i++], "5") << "the next offer is stored as soon as this one shows";
  EXPECT_EQ(a[i++], "+100");
  EXPECT_EQ(a[i], "open " + kPopup + " RewardCoinPopup");
  i += 2;
  EXPECT_EQ(a[i++], claim);
  EXPECT_EQ(a[i++], decline);
  EXPECT_EQ(a[i++], "tapped " + kPopup + "/NoThanks");
  EXPECT_EQ(a[i++], "0") << "the balance follows the floating text";
  EXPECT_EQ(a[i++], "100");
  EXPECT_EQ(a[i++], "5");
  EXPECT_FALSE(Has(a[i], kPopup)) << "closed: " << a[i];
  i += 2;
  EXPECT_EQ(a[i++], "0");
  EXPECT_EQ(a[i++], "6") << "the rate prompt was shown 2 s after the first reward closed";
  i += 2;  // the tap, the raise
  EXPECT_EQ(a[i++], "0") << "home closes the chest";
  EXPECT_EQ(a[i++], "2");
  i++;  // the call
  const std::string next = a[i] + " " + a[i + 1] + " " + a[i + 2];
  EXPECT_TRUE(Has(next, "button " + kPopup + "/Claim \"Claim x5 500\"")) << next;
}

// What a claim pays: a watched video the level's coins times the offer, and the next level offers 3;
// a video left early or failing to show pays nothing and hands the controls back for the decline.
TEST(RewardScenario, AClaimPaysTheMultipliedCoinsOrLeavesThePopupUsable) {
  struct Case {
    const char* name;
    const char* ads;  // the local ad network's behaviour
    int coins;        // after the claim
    const char* stored;
  };
  const Case cases[] = {
      {"watched", "ads auto_close 1\n", 700, "3"},
      {"closed early", "ads auto_close 1\nads video_closed_early 1\n", 0, "7"},
      {"display fails", "ads display_fails 1\n", 0, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = scenario::SaveDirFor("claim_" + std::to_string(&c - cases));
    std::filesystem::remove_all(dir);
    const bool paid = c.coins > 0;
    std::string script = std::string("kv set-int CoinMultiplier 7\nscene 1\nframes 2\nstep 8\n") + c.ads + kWin +
                         "step 7\n"
                         "tap " +
                         kPopup +
                         "/Claim\n"
                         "step 40\n"
                         "kv get-int Coin\n"
                         "kv get-int CoinMultiplier\n"
                         "ui\n";
    if (!paid) script += "tap " + kPopup + "/NoThanks\nstep 0.5\nkv get-int Coin\n";
    auto run = RunSim(dir, script, "--fresh");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    const std::vector<std::string> a = Answers(run.output);
    size_t at = 0;
    while (at < a.size() && a[at] != "tapped " + kPopup + "/Claim") ++at;
    ASSERT_LT(at + 3, a.size()) << run.output;
    EXPECT_EQ(a[at + 1], std::to_string(c.coins));
    EXPECT_EQ(a[at + 2], c.stored);
    if (paid) {
      EXPECT_NE(a[at + 3], "open " + kPopup + " RewardCoinPopup") << "closed after the video";
      continue;
    }
    EXPECT_EQ(a[at + 3], "open " + kPopup + " RewardCoinPopup");
    EXPECT_EQ(a.back(), "100") << "the decline still works";
  }
}

// Reaching home while the reward is up leaves the next countdown to the reward's close.
TEST(RewardScenario, HomeReachedWhileTheRewardIsUpStartsTheCountdownAfterItsClose) {
  auto dir = scenario::SaveDirFor("reward_home");
  std::filesystem::remove_all(dir);
  auto run = RunSim(dir,
                    "frames 2\n" + kWin +
                        "step 8.6\n"
                        "raise OnReachHomeEvent\n"
                        "step 3\n"
                        "state\n"
                        "tap " +
                        kPopup +
                        "/NoThanks\n"
                        "step 1.9\n"
                        "state\n"
                        "step 0.4\n"
                        "state\n",
                    "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  ASSERT_GE(a.size(), 6u) << run.output;
  const size_t n = a.size();
  EXPECT_TRUE(Has(a[n - 4], "countdown -")) << "no countdown under the popup: " << a[n - 4];
  EXPECT_TRUE(Has(a[n - 2], "countdown -")) << "2 s after the close: " << a[n - 2];
  EXPECT_TRUE(Has(a[n - 1], "countdown 60") || Has(a[n - 1], "countdown 59")) << a[n - 1];
}

// A stored multiplier of 2 or less (never stored, or left at 1 by a video) offers 3.
TEST(RewardScenario, AStoredMultiplierOfTwoOrLessOffersThree) {
  auto dir = scenario::SaveDirFor("reward_stored");
  std::filesystem::remove_all(dir);
  std::string script;
  for (int stored : {0, 1, 2, 3, 5, 7})
    script += "kv set-int CoinMultiplier " + std::to_string(stored) + "\nscene 1\nframes 2\ncall " + kPopup +
              " RewardCoinPopup.CoinMultiplier\n";
  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  std::vector<std::string> got;
  for (const std::string& l : Answers(run.output))
    if (l.size() == 1) got.push_back(l);
  EXPECT_EQ(got, (std::vector<std::string>{"3", "3", "3", "3", "5", "7"}));
}
