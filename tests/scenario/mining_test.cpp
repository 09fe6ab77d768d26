// The player walks up to a rock, mines it with the swing's own hit frames and carries the bricks
// home on its back. The level is a small mining ground (tests/fixtures/mining) built from the
// game's own player animator and rock template.
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::ExpectGet;
using scenario::Lines;
using scenario::RunSim;

namespace {

const std::string kMiningGround = BF_SOURCE_DIR "/tests/fixtures/mining";

// The answers of a run in order. Frame steps and stick moves say nothing worth checking and are
// left out; a tree printout becomes the number of its children shown and the number it lists.
std::vector<std::string> Answers(const std::string& output) {
  std::vector<std::string> out;
  const std::vector<std::string> lines = Lines(output);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("stepped ", 0) == 0 || l.rfind("stick ", 0) == 0) continue;
    if (l.rfind("Pieces ", 0) == 0 || l.rfind("BrickStack ", 0) == 0) {
      int listed = 0, shown = 0;
      for (; i + 1 < lines.size() && lines[i + 1].rfind("  ", 0) == 0; ++i) {
        ++listed;
        shown += lines[i + 1].find(" active=1 ") != std::string::npos ? 1 : 0;
      }
      out.push_back(std::to_string(shown) + " of " + std::to_string(listed));
      continue;
    }
    out.push_back(l);
  }
  return out;
}

}  // namespace

TEST(MiningScenario, ThePlayerMinesARockWithItsSwingsAndCarriesTheBricksHome) {
  auto dir = scenario::SaveDirFor("mining");
  std::filesystem::remove_all(dir);
  auto run = RunSim(dir,
                    "frames 2\n"
                    "tree /Rock/Pieces\n"                    // 0: the rock, whole
                    "get --json /Player/Model/AxePoint\n"    // 1: the tool is out
                    "get --json /Player/Model/SwordPoint\n"  // 2: the sword is not
                    // Walk up until the front of the character touches the near side of the rock.
                    "stick 0 1\n"
                    "step 0.85\n"
                    "release\n"
                    "step 1.5\n"
                    "get /Rock RockController.stoneBroken\n"  // 3: the first swing's pieces
                    "kv get-int Rock\n"                       // 4: ...each a brick by now
                    "tree /Player/Model/BrickStack\n"         // 5: ...on the player's back
                    // The rest of the rock is out of reach: a step closer and the swings go on.
                    "stick 0 1\n"
                    "step 0.3\n"
                    "release\n"
                    "step 2\n"
                    "tree /Rock/Pieces\n"                   // 6: nothing left of it
                    "get /Rock RockController.spawnDone\n"  // 7: a new one is ordered
                    "kv get-int Rock\n"                     // 8
                    "tree /Player/Model/BrickStack\n"       // 9
                    // And home, a little off straight back so the character turns round.
                    "stick 0.05 -1\n"
                    "step 3\n"
                    "release\n"
                    "step 0.5\n"
                    "get --json /Player\n"                  // 10
                    "kv get-int Rock\n"                     // 11
                    "tree /Player/Model/BrickStack\n"       // 12
                    "get --json /Player/Model/AxePoint\n",  // 13
                    "--fresh --scene 1", kMiningGround);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> a = Answers(run.output);
  ASSERT_EQ(a.size(), 14u) << run.output;

  const std::string whole = a[0];
  ASSERT_EQ(whole.substr(0, whole.find(" of ")), whole.substr(whole.find(" of ") + 4)) << whole;
  const int pieces = std::stoi(whole.substr(whole.find(" of ") + 4));
  ASSERT_GE(pieces, 4) << "a rock of several pieces";
  EXPECT_TRUE(ExpectGet(a[1]).active) << a[1];
  EXPECT_FALSE(ExpectGet(a[2]).active) << a[2];

  const int firstSwing = std::stoi(a[3]);
  EXPECT_GT(firstSwing, 0) << "the swing's hit frame knocked pieces loose";
  EXPECT_LT(firstSwing, pieces) << "from the near side the tool does not reach the whole rock";
  EXPECT_EQ(std::stoi(a[4]), firstSwing) << "one brick per loose piece";
  EXPECT_EQ(a[5], std::to_string(firstSwing) + " of 12");

  EXPECT_EQ(a[6].substr(a[6].find(" of ")), " of 0") << "every piece flew into the player";
  EXPECT_EQ(a[7], "1");
  EXPECT_EQ(std::stoi(a[8]), pieces);
  EXPECT_EQ(a[9], std::to_string(pieces) + " of 12");

  EXPECT_LT(ExpectGet(a[10]).pos.z, -5) << a[10];
  EXPECT_EQ(std::stoi(a[11]), pieces) << "the bricks are still the player's at home";
  EXPECT_EQ(a[12], std::to_string(pieces) + " of 12") << "and still on its back";
  EXPECT_TRUE(ExpectGet(a[13]).active) << "the tool stays out: nothing called the weapons";
}
