// The HUD on the shipped level: the brick and coin counters follow the store as the player mines,
// the character's bar follows its health, and the banner shows a message.
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::Answers;
using scenario::RunSim;

// One run plays the whole script and the checks come afterwards, so each answer is a snapshot from
// the moment its command ran, not the final state.
TEST(HudScenario, TheCountersTheBarAndTheBannerFollowTheGame) {
  auto dir = scenario::SaveDirFor("hud");
  // A save left by an earlier run could hold bricks or coins, and both counters must start at 0. A
  // missing directory is no error here.
  std::filesystem::remove_all(dir);
  // The numbers beside the commands are indices into the answers checked below. Moving, stepping
  // and frame commands take no index, while kv set-int, call and raise each do.
  auto run = RunSim(dir,
                    "frames 2\n"
                    "get /Canvas/TopBar/Bricks/BrickText Text.text\n"  // 0
                    "get /Canvas/TopBar/Coins/CoinText Text.text\n"    // 1
                    // Up to the rock ahead and to the right, and mine it for a while.
                    "stick 0.79 0.62\n"
                    "step 1.2\n"
                    "release\n"
                    "step 6\n"
                    "kv get-int Rock\n"                                // 2
                    "get /Canvas/TopBar/Bricks/BrickText Text.text\n"  // 3
                    "kv set-int Coin 1240\n"                           // 4
                    "step 0.25\n"
                    "get /Canvas/TopBar/Coins/CoinText Text.text\n"            // 5
                    "get /Level/Player/HealthBar/Value Text.text\n"            // 6
                    "call /Level/Player PlayerLife.TakeDamage 30\n"            // 7
                    "get /Level/Player/HealthBar/Value Text.text\n"            // 8
                    "get /Level/Player/HealthBar/Mask SpriteRenderer.color\n"  // 9
                    "raise OnSendMsgEvent \"Enemy TownHall Destroyed!\" 1\n"   // 10
                    "step 0.5\n"
                    "get /Canvas/MsgBanner UIGroup.alpha\n"   // 11
                    "get /Canvas/MsgBanner/Text Text.text\n"  // 12
                    "step 3.5\n"
                    "get /Canvas/MsgBanner UIGroup.alpha\n",  // 13
                    "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  const std::vector<std::string> a = Answers(run.output);
  // Guards every fixed index below. A new answering command shifts all later indices, so renumber
  // them together with this count.
  ASSERT_EQ(a.size(), 14u) << run.output;
  EXPECT_EQ(a[0], "0");
  EXPECT_EQ(a[1], "0");
  // Mining yields no fixed amount here, so the test asks only for more than zero and then compares
  // the counter with the stored number.
  const int bricks = std::stoi(a[2]);
  EXPECT_GT(bricks, 0) << "the rock gave bricks";
  EXPECT_EQ(a[3], a[2]) << "the brick counter shows what the player owns";
  // 1240 is shown as 1.2k, read a quarter second after the store changed.
  EXPECT_EQ(a[5], "1.2k") << "coins through the compact format";
  EXPECT_EQ(a[6], "100");
  // 100 less the 30 damage, read with no step in between, so the text must change within the call
  // itself.
  EXPECT_EQ(a[8], "70");
  // Takes the text from the last comma on, which is the alpha. A half-faded bar would give ",0.5"
  // and fail.
  EXPECT_EQ(a[9].substr(a[9].rfind(',')), ",1") << "a hit shows the bar at full opacity: " << a[9];
  EXPECT_EQ(std::stof(a[11]), 1.0f);
  EXPECT_EQ(a[12], "Enemy TownHall Destroyed!");
  // Read 0.5 + 3.5 = 4 s after the message was raised, so the fade must have ended completely by
  // then.
  EXPECT_EQ(std::stof(a[13]), 0.0f) << "gone 3.3 s after the message";
}
