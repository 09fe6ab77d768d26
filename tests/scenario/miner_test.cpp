// The auto miner on the shipped level: idle while its slot is unbuilt, then, once built, filling
// up, its trolley waiting at home loaded, and everything handed to the character that walks onto
// the pad in front of it.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sim_run.h"

using scenario::Answers;
using scenario::RunSim;

namespace {

const std::string kMiner = "/Level/Base/AutoMiner/Stage3/Miner";

bool Active(const std::string& getLine) { return getLine.find(" active=1 ") != std::string::npos; }

// x and z of a `get PATH` answer.
bool GroundPos(const std::string& line, float& x, float& z) {
  const size_t at = line.find(" pos=");
  float y = 0;
  return at != std::string::npos && std::sscanf(line.c_str() + at, " pos=%f,%f,%f", &x, &y, &z) == 3;
}

// The bricks shown under a `tree PATH` answer's object.
int ShownIn(const std::vector<std::string>& lines, const std::string& name) {
  int shown = 0;
  bool inside = false;
  for (const std::string& l : lines) {
    if (l.rfind(name + " ", 0) == 0) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (l.rfind("  ", 0) != 0) break;
    shown += Active(l) ? 1 : 0;
  }
  return shown;
}

}  // namespace

TEST(MinerScenario, TheBuiltMinerFillsUpAndTheCharacterCollectsEverythingOnItsPad) {
  auto dir = scenario::SaveDirFor("miner");
  std::filesystem::remove_all(dir);
  // The walk onto the pad follows the map.
  const std::string slot = "/Level/Base/AutoMiner", pad = kMiner + "/CollectPoint";
  auto at = scenario::PositionsOf({"/Level/Player", slot, pad});
  ASSERT_EQ(at.size(), 3u);
  const bf::Vector2 start{at["/Level/Player"].x, at["/Level/Player"].z}, padAt{at[pad].x, at[pad].z};
  auto run = RunSim(dir,
                    "frames 2\n"
                    "get /Level/Base/AutoMiner/Stage3\n"  // 0: not built: no miner at work
                    "step 3\n"
                    "kv get-int AutoMinerBrick\n"  // 1
                    // Built (its need poured) and ten bricks short of full; the level loads again.
                    "kv set-int AutoMiner 20\n"        // 2
                    "kv set-int AutoMinerBrick 200\n"  // 3
                    // The tutorial shows the slots up to the unlock count; 3 takes in the miner's.
                    "kv set-int BaseCompleted 3\n"  // 4
                    "scene 1\n"                     // 5
                    "frames 2\n"
                    "get /Level/Base/AutoMiner BaseController.baseComplete\n"  // 6
                    "get " +
                        kMiner +
                        "/Count Text.text\n"  // 7
                        "step 3\n"
                        "get " +
                        kMiner +
                        "/Count Text.text\n"           // 8: full after 10 bricks, 2.3 s
                        "kv get-int AutoMinerBrick\n"  // 9
                        "kv get-int Rock\n"            // 10
                        "get " +
                        kMiner +
                        "/Track/Trolley\n"  // 11: home...
                        "tree " +
                        kMiner +
                        "/Track/Trolley/Bricks\n"  // 12: ...and loaded
                        "get " +
                        kMiner +
                        "/CollectPoint\n"  // 13
                        // From the start west of the rock in front of it, then onto the pad.
                        + scenario::StickLegs(start, {{start.x - 10, start.y + 2}, padAt}) +
                        "release\nstep 0.5\n"
                        "get /Level/Player\n"          // 14
                        "kv get-int Rock\n"            // 15
                        "kv get-int AutoMinerBrick\n"  // 16
                        "get " +
                        kMiner +
                        "/Count Text.text\n"  // 17
                        "step 2\n"
                        "tree " +
                        kMiner +
                        "/Store\n"                                // 18: the trolley unloaded again
                        "tree /Level/Player/Model/BrickStack\n",  // 19
                    "--fresh");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
  const std::vector<std::string> all = scenario::Lines(run.output);
  std::vector<std::string> a;
  for (const std::string& l : Answers(run.output))
    if (l.rfind("  ", 0) != 0) a.push_back(l);  // a tree printout counts as one answer
  ASSERT_EQ(a.size(), 20u) << run.output;

  EXPECT_FALSE(Active(a[0])) << a[0];
  EXPECT_EQ(a[1], "0") << "an unbuilt miner makes nothing";

  EXPECT_EQ(a[6], "1");
  EXPECT_EQ(a[7], "200/210");
  EXPECT_EQ(a[8], "FULL");
  EXPECT_EQ(a[9], "210") << "saved once full";
  EXPECT_EQ(a[10], "0");
  float x = 0, z = 0;
  ASSERT_TRUE(GroundPos(a[11], x, z)) << a[11];
  EXPECT_NEAR(x, at[slot].x - 2.4f, 0.01f) << "the trolley waits beside the building";
  EXPECT_EQ(ShownIn(all, "Bricks"), 4) << "with its load";

  float padX = 0, padZ = 0, px = 0, pz = 0;
  ASSERT_TRUE(GroundPos(a[13], padX, padZ)) << a[13];
  EXPECT_LT(padZ, at[slot].z - 2) << "the pad is in front of the miner, toward the camera";
  ASSERT_TRUE(GroundPos(a[14], px, pz)) << a[14];
  EXPECT_LT(std::hypot(px - padX, pz - padZ), 1.1f) << "the character stands on the pad";
  EXPECT_EQ(a[15], "210") << "everything the miner held";
  EXPECT_EQ(a[16], "0");
  EXPECT_EQ(a[17].substr(a[17].find('/')), "/210") << "counting up again: " << a[17];
  EXPECT_EQ(ShownIn(all, "Store"), 4);
  EXPECT_EQ(ShownIn(all, "BrickStack"), 12) << "the stack on the back is full";
}
