// The shipped level as the headless game loads it: its key objects stand where the map puts them,
// the river can be crossed only over the bridge and only once the fence is gone, the player walks
// from home to a rock cluster and back with the camera rig on its heels, and the base and the
// enemy's side are laid out as the tutorial and the battle director expect, and both armies take their
// lines during the wave countdown.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/GameTypes.h"
#include "platform/base/math.h"
#include "sim_run.h"

using bf::Vector3;
using scenario::Lines;
using scenario::RunSim;

namespace {

// The position of a `get --json PATH` answer; false when the line is not one.
bool PosOf(const std::string& line, Vector3& out) {
  const scenario::Got g = scenario::ParseGet(line);
  if (g.ok) out = g.pos;
  return g.ok;
}

// The `get --json` answer of the output for this object (and field).
scenario::Got GotFor(const std::string& output, const std::string& path, const std::string& field = "") {
  for (const std::string& l : Lines(output))
    if (scenario::Got g = scenario::ParseGet(l); g.ok && g.path == path && g.field == field) return g;
  return {};
}

Vector3 PosFor(const std::string& output, const std::string& path) {
  const scenario::Got g = GotFor(output, path);
  EXPECT_TRUE(g.ok) << path << " not found in:\n" << output;
  return g.ok ? g.pos : Vector3{1e9f, 1e9f, 1e9f};
}

// The names of the direct children in a `tree PATH` answer, in child order.
std::vector<std::string> ChildrenIn(const std::string& output, const std::string& parent) {
  std::vector<std::string> names;
  bool inside = false;
  for (const std::string& l : Lines(output)) {
    if (l.rfind(parent + " ", 0) == 0) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (l.rfind("  ", 0) != 0) break;
    if (l.size() > 2 && l[2] != ' ') names.push_back(l.substr(2, l.find(' ', 2) - 2));
  }
  return names;
}

// A building's ground rectangle from its position and box size.
struct Footprint {
  float minX, maxX, minZ, maxZ;
  bool Overlaps(const Footprint& o) const { return minX < o.maxX && o.minX < maxX && minZ < o.maxZ && o.minZ < maxZ; }
  bool Holds(const Vector3& p, float margin) const {
    return p.x > minX - margin && p.x < maxX + margin && p.z > minZ - margin && p.z < maxZ + margin;
  }
};

TEST(LevelScenario, KeyObjectsStandWhereTheMapPutsThem) {
  auto dir = scenario::SaveDirFor("level");
  std::filesystem::remove_all(dir);
  const char* rocks[] = {"RockW0", "RockW1", "RockW2", "RockW3", "RockE0", "RockE1", "RockE2", "RockE3"};
  std::string script =
      "frames 10\nget --json /Level/Player\nget --json /Level/Home\nget --json /Level/BridgeFence\n"
      "get --json /Level/Base/PlayerTownHall\nget --json /Level/Rocks/RockN0\nget --json /Level/Rocks/RockN1\n"
      "get --json /Level/Bridge\nget --json /CameraRig\nget /CameraRig FollowTarget.target\n"
      "get --json /CameraRig FollowTarget.cameraInitPos\n"
      "get /Level/RockSpawner RockSpawner.rockTemplate\nget /GameManager DataManager.playerLife\n"
      "get /Level/Player PlayerController.joystick\nget /Level/Player/Model/BrickStack PlayerRockDepositor.brickList\n"
      "get /Canvas/ReturnHomeMarker ReturnHomeMarker.target\n";
  for (const char* r : rocks) script += std::string("get --json /Level/Rocks/") + r + "\n";
  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;

  const scenario::Got playerGot = GotFor(run.output, "/Level/Player");
  EXPECT_EQ(playerGot.layer, 6);
  EXPECT_EQ(playerGot.tag, "Player");
  // The character starts south of the town hall, which the camera (looking north) shows ahead of
  // it with two rocks beside the way.
  Vector3 player = PosFor(run.output, "/Level/Player");
  const Vector3 hall = PosFor(run.output, "/Level/Base/PlayerTownHall");
  EXPECT_NEAR(player.x, hall.x, 1);
  EXPECT_TRUE(player.z < hall.z - 10 && player.z > hall.z - 20) << "the hall ahead, z " << player.z;
  EXPECT_NEAR(player.y, 0, 0.05) << "the character stands on the floor";
  for (const char* r : {"/Level/Rocks/RockN0", "/Level/Rocks/RockN1"}) {
    const Vector3 rock = PosFor(run.output, r);
    EXPECT_TRUE(std::fabs(rock.x - player.x) < 8 && rock.z > player.z && rock.z < hall.z) << r << " in the first view";
  }
  // The rig has caught up with the character by frame 10, which starts where the rig stands.
  Vector3 rig = PosFor(run.output, "/CameraRig");
  EXPECT_LT((rig - player).Magnitude(), 0.5f);

  // Home in front of the town hall, inside the base.
  Vector3 home = PosFor(run.output, "/Level/Home");
  EXPECT_LT((home - hall).Magnitude(), 12.0f);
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
  const nlohmann::json cam = GotFor(run.output, "/CameraRig", "FollowTarget.cameraInitPos").value;
  ASSERT_TRUE(cam.is_array() && cam.size() == 3) << run.output;
  EXPECT_GT(cam[1].get<float>(), 10);
  EXPECT_LT(cam[2].get<float>(), -10);
}

// The level's start to the point 36 m south of the bridge's end where the walks below begin (the
// road north of the base is open ground).
std::string FromTheStartTo(bf::Vector2 to) {
  return "frames 2\n" + scenario::StickLegs(scenario::GroundOf("/Level/Player"), {to});
}

// Walks north from home to the bridge, east and north into the river, back west along the bank
// to the bridge's end and north again; a second time once a barrack was ever built, when the
// tutorial takes the fence away at the level's start.
constexpr const char* kCrossing =
    "stick 0 1\nstep 12\nget --json /Level/Player\n"
    "stick 1 0\nstep 4\nstick 0 1\nstep 2\nget --json /Level/Player\n"
    "stick -1 0\nstep 4.6\nstick 0 1\nstep 3\nget --json /Level/Player\n";

TEST(LevelScenario, TheRiverIsCrossedOnlyOverTheBridgeOnceTheFenceIsGone) {
  auto dir = scenario::SaveDirFor("crossing");
  std::filesystem::remove_all(dir);
  const std::string crossing = FromTheStartTo({0, -30}) + kCrossing;
  auto run = RunSim(dir, crossing, "--fresh");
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

  auto open = RunSim(dir, std::string("kv set-int AttackStart 1\n") + crossing, "--fresh");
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
  auto run =
      RunSim(dir,
             FromTheStartTo({0, -33.4f}) +
                 "stick 0 0\nstep 0.4\n"
                 "stick -1 0\nstep 6\nget --json /Level/Player\nkv get-int Rock\n"
                 "stick 1 0\nstep 6\nstick 0 0\nstep 1.5\nget --json /Level/Player\nget --json /CameraRig\n"
                 "raise OnBulkDepositRockEvent 3\nframes 1\nkv get-int Rock\ntree /Level/Player/Model/BrickStack\n",
             "--fresh");
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<Vector3> at;
  for (const std::string& l : Lines(run.output)) {
    Vector3 p;
    if (PosOf(l, p)) at.push_back(p);
  }
  ASSERT_EQ(at.size(), 3u) << run.output;
  // Six seconds west at 5 m/s reach x -30: the cluster's first rock (x -27) stops the player, the
  // tool breaks it into bricks, and the used-up rock no longer stands in the way.
  EXPECT_TRUE(at[0].x < -27.5 && at[0].x > -30.5) << "walked on through the mined rock, x " << at[0].x;
  EXPECT_NEAR(at[1].x, at[0].x + 30, 0.5) << "nothing blocks the way home";
  EXPECT_LT((at[2] - at[1]).Magnitude(), 0.05f) << "the rig has settled on the character";

  // Bricks come in through the stack on the back: the mined ones, then three more.
  std::vector<int> counts;
  for (const std::string& l : Lines(run.output))
    if (!l.empty() && l.find_first_not_of("0123456789") == std::string::npos) counts.push_back(std::stoi(l));
  ASSERT_EQ(counts.size(), 2u) << run.output;
  EXPECT_GT(counts[0], 0) << "the tool mined the rock";
  EXPECT_EQ(counts[1], counts[0] + 3);
  int shown = 0;
  for (const std::string& l : Lines(run.output))
    if (l.find("Brick - ") != std::string::npos && l.find("active=1") != std::string::npos) ++shown;
  EXPECT_EQ(shown, std::min(counts[1], 12));
}

TEST(LevelScenario, TheBaseSlotsFollowTheirKindsAndTheEnemyBaseStandsAcrossTheRiver) {
  auto dir = scenario::SaveDirFor("base");
  std::filesystem::remove_all(dir);
  auto layout = RunSim(dir, "frames 10\ntree /Level/Base\ntree /Level/EnemyBase\ntree /Level/Rocks\n", "--fresh");
  ASSERT_EQ(layout.status, 0) << layout.output;
  const std::vector<std::string> slots = ChildrenIn(layout.output, "Base");
  const std::vector<std::string> enemy = ChildrenIn(layout.output, "EnemyBase");
  const std::vector<std::string> rocks = ChildrenIn(layout.output, "Rocks");
  ASSERT_EQ(slots.size(), static_cast<size_t>(bf::kBaseTypeCount)) << layout.output;
  ASSERT_GE(enemy.size(), 6u) << "the director takes the first six parts";
  ASSERT_FALSE(rocks.empty());

  // One answer line per command from here on.
  std::vector<std::string> asked;
  for (const std::string& n : slots)
    for (const char* what : {"", " BaseController.baseType", " BoxCollider.size", " BoxCollider.center"})
      asked.push_back("/Level/Base/" + n + what);
  for (const std::string& n : enemy)
    for (const char* what : {"", " EnemyTower.health"}) asked.push_back("/Level/EnemyBase/" + n + what);
  for (const std::string& n : rocks) asked.push_back("/Level/Rocks/" + n);
  for (const std::string& p :
       {std::string("/Level/EnemyTownHall"), std::string("/Level/EnemyTownHall EnemyTower.isMainTownHall"),
        std::string("/Level/ChestSpot"), std::string("/Level/EnemyBaseMarkerTarget"),
        "/Level/Base/" + slots[0] + " PlayerTownHall.health",
        "/Level/Base/" + slots[8] + " PlayerTower.navMeshObstacle",
        "/Level/Base/" + slots[9] + " PlayerTower.navMeshObstacle"})
    asked.push_back(p);
  std::string script = "frames 10\n";
  // Objects alone as JSON, fields as text.
  for (const std::string& a : asked) script += (a.find(' ') == std::string::npos ? "get --json " : "get ") + a + "\n";
  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), asked.size() + 1) << run.output;
  size_t at = 1;
  auto next = [&] { return lines[at++]; };
  auto nextPos = [&] {
    Vector3 p{1e9f, 1e9f, 1e9f};
    EXPECT_TRUE(PosOf(lines[at], p)) << lines[at];
    ++at;
    return p;
  };

  // Slot i is of kind i: the tutorial's list and the base-created payload are that order.
  std::vector<Vector3> slotAt;
  std::vector<Footprint> feet, pads;
  for (int kind = 0; kind < bf::kBaseTypeCount; ++kind) {
    SCOPED_TRACE(slots[static_cast<size_t>(kind)]);
    Vector3 p = nextPos();
    EXPECT_EQ(next(), bf::EnumName(static_cast<bf::BaseType>(kind)));
    Vector3 size, centre;
    EXPECT_EQ(std::sscanf(next().c_str(), "%f,%f,%f", &size.x, &size.y, &size.z), 3);
    EXPECT_EQ(std::sscanf(next().c_str(), "%f,%f,%f", &centre.x, &centre.y, &centre.z), 3);
    // The trigger is the pad in front of (south of) the building, toward the camera; the building
    // takes no more room behind the root than the pad in front of it.
    EXPECT_LT(centre.z + size.z / 2, 0) << "the pad lies in front of the building";
    slotAt.push_back(p);
    pads.push_back({p.x + centre.x - size.x / 2, p.x + centre.x + size.x / 2, p.z + centre.z - size.z / 2,
                    p.z + centre.z + size.z / 2});
    feet.push_back({p.x - size.x / 2, p.x + size.x / 2, pads.back().minZ, p.z - centre.z});
    EXPECT_TRUE(feet.back().minZ > -70 && feet.back().maxZ < -10) << "inside the base, z " << p.z;
  }
  EXPECT_LT(std::fabs(slotAt[0].x), 2.0f) << "the town hall in the middle";
  EXPECT_TRUE(slotAt[0].z > -55 && slotAt[0].z < -40) << slotAt[0].z;
  // Walking past a slot pours nothing into it: every pad keeps a lane of 4 m from the other slots.
  for (size_t i = 0; i < pads.size(); ++i)
    for (size_t j = 0; j < feet.size(); ++j) {
      if (i == j) continue;
      const Footprint lane{pads[i].minX - 4, pads[i].maxX + 4, pads[i].minZ - 4, pads[i].maxZ + 4};
      EXPECT_FALSE(lane.Overlaps(feet[j])) << slots[i] << "'s pad beside " << slots[j];
    }

  // The unlock order of the tutorial: every slot shows up near one already built.
  const int unlock[] = {0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  for (size_t i = 1; i < std::size(unlock); ++i) {
    float nearest = 1e9f;
    for (size_t j = 0; j < i; ++j)
      nearest = std::min(nearest,
                         (slotAt[static_cast<size_t>(unlock[i])] - slotAt[static_cast<size_t>(unlock[j])]).Magnitude());
    EXPECT_LT(nearest, 15.0f) << slots[static_cast<size_t>(unlock[i])];
  }
  // Nothing stands on the road from the base's front row to the bridge, on another slot or on a rock.
  const Footprint road{-3.5f, 3.5f, -36, 13};
  for (size_t i = 0; i < feet.size(); ++i) {
    EXPECT_FALSE(feet[i].Overlaps(road)) << slots[i] << " on the road";
    for (size_t j = i + 1; j < feet.size(); ++j)
      EXPECT_FALSE(feet[i].Overlaps(feet[j])) << slots[i] << " on " << slots[j];
  }
  for (size_t i = 0; i < enemy.size(); ++i) {
    SCOPED_TRACE(enemy[i]);
    Vector3 p = nextPos();
    if (i < 2) {
      EXPECT_GT(std::atoi(next().c_str()), 0) << "the two front defences have health";
      EXPECT_NEAR(std::fabs(p.x), 12, 2);
      EXPECT_NEAR(p.z, 52, 2);
    } else {
      next();
      if (i == 2) {
        EXPECT_LT((p - Vector3(0, 0, 46)).Magnitude(), 2.0f);
      } else {
        EXPECT_TRUE(p.z >= 60 && p.z <= 80) << "per-level parts behind the defences, z " << p.z;
      }
    }
  }
  for (const std::string& r : rocks) {
    Vector3 p = nextPos();
    for (size_t i = 0; i < feet.size(); ++i) EXPECT_FALSE(feet[i].Holds(p, 1)) << r << " in " << slots[i];
  }

  // The main town hall stands behind the base, outside its parent; the chest and marker spots.
  EXPECT_LT((nextPos() - Vector3(0, 0, 85)).Magnitude(), 0.5f);
  EXPECT_EQ(next(), "1") << "the enemy's main town hall";
  EXPECT_LT((nextPos() - Vector3(0, 0, 30)).Magnitude(), 0.5f);
  EXPECT_LT((nextPos() - Vector3(0, 0, 40)).Magnitude(), 0.5f);
  // The hall's life at town-hall level 0, and each tower's obstacle on its own slot.
  EXPECT_EQ(next(), "100");
  EXPECT_EQ(next(), "{\"component\":\"NavMeshObstacle\",\"ref\":\"/Level/Base/" + slots[8] + "\"}");
  EXPECT_EQ(next(), "{\"component\":\"NavMeshObstacle\",\"ref\":\"/Level/Base/" + slots[9] + "\"}");
}

}  // namespace

namespace {

const char* const kKinds[] = {"Swordsman", "Archer", "Horseman", "Tank", "Fighter"};

// The player's spawners sit on their barrack slots, the enemy's under the battle.
std::string SpawnerAt(bool mine, int kind) {
  const char* const barracks[] = {"BarrackSwordsman", "BarrackArcher", "BarrackStables", "Tank", "Fighter"};
  return mine ? std::string("/Level/Base/") + barracks[kind] : std::string("/Level/Battle/EnemyArmy/") + kKinds[kind];
}

}  // namespace

TEST(LevelScenario, TheBattleDirectorFieldsBothArmiesOnTheirLinesDuringTheCountdown) {
  auto dir = scenario::SaveDirFor("battle");
  std::filesystem::remove_all(dir);
  std::string script =
      "frames 30\nget /Level/Battle AIManager.npcDataList\nget /Level/Battle AIManager.enemyDataList\n"
      "get " +
      SpawnerAt(true, 4) +
      " FighterSpawnInfo.spawnPath\n"
      "get " +
      SpawnerAt(false, 4) + " FighterSpawnInfo.spawnPath\n";
  for (bool mine : {true, false})
    for (int kind = 0; kind < 5; ++kind) {
      const std::string at = SpawnerAt(mine, kind);
      script += "get --json " + at + "/DefendLine\nget --json " + at + "/AttackLine\nget " + at +
                "/DefendLine/Path BezierCurve.points\n" + "get " + at + "/AttackLine/Path BezierCurve.points\n";
    }
  script +=
      "state\nkv set-int Swordsman_Count 1\nkv set-int AttackStart 1\ncall /Level/Battle AIManager.StartAttackIn 60\n"
      "step 5\nstate\nget /Canvas/NextWave Text.text\nstep 25\nstate\nget --json /EnemySwordsman\n"
      "get --json /PlayerSwordsman\n";
  auto run = RunSim(dir, script, "--fresh");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);
  auto has = [&](const std::string& text) { return run.output.find(text) != std::string::npos; };

  // The director's spawner lists run in soldier-kind order; the jets' spawners fly them in.
  for (bool mine : {true, false}) {
    std::string list = "[";
    for (int kind = 0; kind < 5; ++kind)
      list += std::string(list.size() > 1 ? "," : "") + "{\"component\":\"SoldierSpawnInfo\",\"ref\":\"" +
              SpawnerAt(mine, kind) + "\"}";
    EXPECT_TRUE(has(list + "]")) << (mine ? "player" : "enemy") << " in:\n" << run.output;
    EXPECT_TRUE(has("{\"component\":\"BezierCurve\",\"ref\":\"" + SpawnerAt(mine, 4) + "/ArrivalPath\"}"))
        << (mine ? "player" : "enemy") << " jets have no arrival flight";
  }

  // Every line carries a path; each side waits on its own bank, kinds apart, and attacks across
  // the river.
  int paths = 0;
  for (const std::string& l : lines) paths += l.rfind("[[", 0) == 0;
  EXPECT_EQ(paths, 20) << run.output;
  for (bool mine : {true, false}) {
    std::vector<float> xs;
    for (int kind = 0; kind < 5; ++kind) {
      const std::string at = SpawnerAt(mine, kind);
      const Vector3 defend = PosFor(run.output, at + "/DefendLine");
      const Vector3 attack = PosFor(run.output, at + "/AttackLine");
      if (mine) {
        EXPECT_NEAR(defend.z, -5, 1) << at;
        EXPECT_GT(attack.z, 45) << at;
      } else {
        EXPECT_NEAR(defend.z, 36, 3) << at;
        EXPECT_LT(attack.z, -25) << at;
      }
      for (float x : xs) EXPECT_GT(std::fabs(x - defend.x), 10) << at << " stands apart from the other kinds";
      xs.push_back(defend.x);
    }
  }

  // No army before the level starts; the countdown runs and both armies take their defend lines.
  std::vector<std::string> states;
  for (const std::string& l : lines)
    if (l.rfind("level ", 0) == 0) states.push_back(l);
  ASSERT_EQ(states.size(), 3u) << run.output;
  EXPECT_NE(states[0].find("player 0 enemy 0"), std::string::npos) << states[0];
  EXPECT_NE(states[1].find("countdown 56"), std::string::npos) << states[1];
  EXPECT_NE(states[1].find("enemy 1 Swordsman 1"), std::string::npos) << states[1];
  EXPECT_TRUE(has("Next Wave : 56.0")) << run.output;
  EXPECT_NE(states[2].find("countdown 31"), std::string::npos) << states[2];
  EXPECT_NE(states[2].find("player 1 Swordsman 1 (Ready 1)"), std::string::npos) << states[2];
  EXPECT_NE(states[2].find("fight off"), std::string::npos) << states[2];
  EXPECT_NEAR(PosFor(run.output, "/EnemySwordsman").z, 35, 1.5) << "on the enemy's defend line";
  EXPECT_NEAR(PosFor(run.output, "/PlayerSwordsman").z, -5, 1.5) << "on the player's defend line";
}

// Twenty swordsmen rest on their defend line across the way from home to the bridge; the player
// walks straight through them.
TEST(LevelScenario, ThePlayerWalksThroughItsOwnArmyOnTheWayToTheBridge) {
  auto dir = scenario::SaveDirFor("march");
  std::filesystem::remove_all(dir);
  // Up the road from the start, 12 m past the line's z at the walking pace.
  const bf::Vector2 start = scenario::GroundOf("/Level/Player");
  auto run = RunSim(dir,
                    "frames 2\nkv set-int Swordsman_Count 20\nkv set-int AttackStart 1\nstep 90\nstate\n"
                    "get --json /Level/Player\nstick 0 1\nstep " +
                        std::to_string((12 - start.y) / 5) + "\nrelease\nget --json /Level/Player\n",
                    "--fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  EXPECT_NE(run.output.find("player 20 Swordsman 20 (Ready 20)"), std::string::npos) << run.output;
  std::vector<Vector3> at;
  for (const std::string& l : Lines(run.output)) {
    Vector3 p;
    if (PosOf(l, p)) at.push_back(p);
  }
  ASSERT_EQ(at.size(), 2u) << run.output;
  EXPECT_LT(at[0].z, -20) << "starts at home, behind the line";
  EXPECT_GT(at[1].z, 5) << "held up at the defend line (z -5)";
}
