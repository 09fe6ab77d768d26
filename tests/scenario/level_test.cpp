// The shipped level as the headless game loads it: its key objects stand where the map puts them,
// the river can be crossed only over the bridge and only once the fence is gone, and the player
// walks from home to a rock cluster and back with the camera rig on its heels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/math.h"
#include "sim_run.h"

using bf::Vector3;
using scenario::Lines;
using scenario::RunSim;

namespace {

// The position of a `get PATH` answer ("/A/B active=1 ... pos=x,y,z rot=..."); false when the
// line is not one.
bool PosOf(const std::string& line, Vector3& out) {
  size_t at = line.find(" pos=");
  return at != std::string::npos && std::sscanf(line.c_str() + at, " pos=%f,%f,%f", &out.x, &out.y, &out.z) == 3;
}

// The line of the output that answers for this object.
std::string LineFor(const std::string& output, const std::string& path) {
  for (const std::string& l : Lines(output))
    if (l.rfind(path + " ", 0) == 0) return l;
  return "";
}

Vector3 PosFor(const std::string& output, const std::string& path) {
  Vector3 p{1e9f, 1e9f, 1e9f};
  EXPECT_TRUE(PosOf(LineFor(output, path), p)) << path << " not found in:\n" << output;
  return p;
}

// A copy of the game's assets whose main scene has the named top-level child of Level removed.
std::filesystem::path AssetsWithout(const std::filesystem::path& dir, const std::string& child) {
  namespace fs = std::filesystem;
  fs::path assets = dir / "assets";
  fs::remove_all(assets);
  fs::create_directories(assets);
  fs::copy(BF_SOURCE_DIR "/assets", assets, fs::copy_options::recursive);
  std::ifstream in(assets / "scenes/main.json");
  std::stringstream text;
  text << in.rdbuf();
  auto scene = nlohmann::json::parse(text.str(), nullptr, true, /*ignore_comments=*/true);
  for (auto& top : scene["objects"]) {
    if (top["name"] != "Level") continue;
    auto& kids = top["children"];
    for (auto it = kids.begin(); it != kids.end(); ++it)
      if ((*it)["name"] == child) {
        kids.erase(it);
        break;
      }
  }
  std::ofstream(assets / "scenes/main.json") << scene.dump(1);
  return assets;
}

TEST(LevelScenario, KeyObjectsStandWhereTheMapPutsThem) {
  auto dir = scenario::SaveDirFor("level");
  std::filesystem::remove_all(dir);
  const char* rocks[] = {"RockW0", "RockW1", "RockW2", "RockW3", "RockE0", "RockE1", "RockE2", "RockE3"};
  std::string script = "frames 10\nget /Level/Player\nget /Level/Home\nget /Level/BridgeFence\nget /Level/Bridge\n"
                       "get /CameraRig\nget /CameraRig FollowTarget.target\nget /CameraRig FollowTarget.cameraInitPos\n"
                       "get /Level/RockSpawner RockSpawner.rockTemplate\nget /GameManager DataManager.playerLife\n"
                       "get /Level/Player PlayerController.joystick\nget /Level/Player/Model/BrickStack PlayerRockDepositor.brickList\n"
                       "get /Canvas/ReturnHomeMarker ReturnHomeMarker.target\n";
  for (const char* r : rocks) script += std::string("get /Level/Rocks/") + r + "\n";
  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;

  const std::string playerLine = LineFor(run.output, "/Level/Player");
  EXPECT_NE(playerLine.find("layer=6 tag=Player"), std::string::npos) << playerLine;
  Vector3 player = PosFor(run.output, "/Level/Player");
  EXPECT_NEAR(player.x, 0, 1);
  EXPECT_NEAR(player.z, -30, 1);
  EXPECT_NEAR(player.y, 0, 0.05) << "the character stands on the floor";
  // The rig has caught up with the character by frame 10, which starts where the rig stands.
  Vector3 rig = PosFor(run.output, "/CameraRig");
  EXPECT_LT((rig - player).Magnitude(), 0.5f);

  // Home beside the town hall's spot (0, -45), inside the base.
  Vector3 home = PosFor(run.output, "/Level/Home");
  EXPECT_LT((home - Vector3(0, 0, -45)).Magnitude(), 12.0f);
  EXPECT_TRUE(home.z > -70 && home.z < -10);
  // The fence closes the bridge, which spans the river at x -6..6.
  Vector3 fence = PosFor(run.output, "/Level/BridgeFence");
  Vector3 bridge = PosFor(run.output, "/Level/Bridge");
  EXPECT_NEAR(bridge.x, 0, 0.5);
  EXPECT_NEAR(bridge.z, 20, 0.5);
  EXPECT_NEAR(fence.x, 0, 0.5);
  EXPECT_TRUE(fence.z >= 13 && fence.z <= 25) << fence.z;
  // Two clusters at the base's edges.
  int west = 0, east = 0;
  for (const char* r : rocks) {
    Vector3 p = PosFor(run.output, std::string("/Level/Rocks/") + r);
    EXPECT_TRUE(std::fabs(std::fabs(p.x) - 25) <= 3 && p.z >= -40 && p.z <= -20) << r << " at " << p.x << "," << p.z;
    (p.x < 0 ? west : east)++;
  }
  EXPECT_EQ(west, 4);
  EXPECT_EQ(east, 4);

  // The wiring other parts of the game rely on.
  auto has = [&](const std::string& text) { return run.output.find(text) != std::string::npos; };
  EXPECT_TRUE(has("{\"ref\":\"/Level/Player\"}")) << "the rig follows the player";
  EXPECT_TRUE(has("{\"component\":\"ALife\",\"ref\":\"/Level/Player\"}")) << "rock pieces fly to the player's life";
  EXPECT_TRUE(has("{\"component\":\"FloatingJoystick\",\"ref\":\"/Canvas/Joystick\"}"));
  EXPECT_TRUE(has("{\"ref\":\"/Level/Home\"}")) << "the home marker points home";
  EXPECT_TRUE(has("{\"template\":\"rock\"}")) << "the spawner regrows rocks from the rock template";
  EXPECT_TRUE(has("/Level/Player/Model/BrickStack/Brick - 11\"}]")) << "twelve slots on the back";
  // The camera sits behind and above the character in the normal view.
  Vector3 cam;
  bool camFound = false;
  for (const std::string& l : Lines(run.output))
    if (std::sscanf(l.c_str(), "%f,%f,%f", &cam.x, &cam.y, &cam.z) == 3) camFound = true;
  ASSERT_TRUE(camFound) << run.output;
  EXPECT_GT(cam.y, 10);
  EXPECT_LT(cam.z, -10);
}

// Walks north from home to the bridge, east and north into the river, back west along the bank
// to the bridge's end and north again; a second time without the fence.
constexpr const char* kCrossing =
    "frames 2\n"
    "stick 0 1\nstep 12\nget /Level/Player\n"
    "stick 1 0\nstep 4\nstick 0 1\nstep 2\nget /Level/Player\n"
    "stick -1 0\nstep 4.6\nstick 0 1\nstep 3\nget /Level/Player\n";

TEST(LevelScenario, TheRiverIsCrossedOnlyOverTheBridgeOnceTheFenceIsGone) {
  auto dir = scenario::SaveDirFor("crossing");
  std::filesystem::remove_all(dir);
  auto run = RunSim(dir, kCrossing, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output;
  auto lines = Lines(run.output);
  std::vector<Vector3> at;
  for (const std::string& l : lines) {
    Vector3 p;
    if (PosOf(l, p)) at.push_back(p);
  }
  ASSERT_EQ(at.size(), 3u) << run.output;
  EXPECT_TRUE(at[0].z > 12 && at[0].z < 15.3f) << "the fence stops the player at the bridge, z " << at[0].z;
  EXPECT_NEAR(at[0].x, 0, 0.5);
  EXPECT_NEAR(at[1].x, 20, 0.5);
  EXPECT_TRUE(at[1].z > 12 && at[1].z < 15) << "the river stops the player beside the bridge, z " << at[1].z;
  EXPECT_NEAR(at[2].x, -3, 0.5);
  EXPECT_LT(at[2].z, 15.3f) << "no way round the fence's end along the bank";

  auto open = RunSim(dir, kCrossing, "--fresh", AssetsWithout(dir, "BridgeFence").string());
  ASSERT_EQ(open.status, 0) << open.output;
  at.clear();
  for (const std::string& l : Lines(open.output)) {
    Vector3 p;
    if (PosOf(l, p)) at.push_back(p);
  }
  ASSERT_EQ(at.size(), 3u) << open.output;
  EXPECT_GT(at[0].z, 25) << "over the bridge to the enemy's bank";
  EXPECT_NEAR(at[0].x, 0, 0.5);
  EXPECT_GT(at[2].z, at[0].z) << "the far bank is open ground";
}

TEST(LevelScenario, ThePlayerWalksToTheWestRocksAndHomeWithTheCameraBehind) {
  auto dir = scenario::SaveDirFor("rocks");
  std::filesystem::remove_all(dir);
  auto run = RunSim(dir,
                    "frames 2\n"
                    "stick 0 -1\nstep 0.4\n"
                    "stick -1 0\nstep 6\nget /Level/Player\n"
                    "stick 1 0\nstep 6\nstick 0 0\nstep 1.5\nget /Level/Player\nget /CameraRig\n"
                    "raise OnBulkDepositRockEvent 3\nframes 1\nkv get-int Rock\ntree /Level/Player/Model/BrickStack\n",
                    "--fresh");
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<Vector3> at;
  for (const std::string& l : Lines(run.output)) {
    Vector3 p;
    if (PosOf(l, p)) at.push_back(p);
  }
  ASSERT_EQ(at.size(), 3u) << run.output;
  // Six seconds west at 5 m/s would reach x -30; the cluster's first rock holds the player near x -26.
  EXPECT_TRUE(at[0].x < -22 && at[0].x > -29) << "stopped at the rocks, x " << at[0].x;
  EXPECT_NEAR(at[1].x, at[0].x + 30, 0.5) << "nothing blocks the way home";
  EXPECT_LT((at[2] - at[1]).Magnitude(), 0.05f) << "the rig has settled on the character";

  // Bricks come in through the stack on the back.
  auto lines = Lines(run.output);
  auto rock = std::find(lines.begin(), lines.end(), "3");
  ASSERT_NE(rock, lines.end()) << run.output;
  int shown = 0;
  for (const std::string& l : lines)
    if (l.find("Brick - ") != std::string::npos && l.find("active=1") != std::string::npos) ++shown;
  EXPECT_EQ(shown, 3);
}

}  // namespace
