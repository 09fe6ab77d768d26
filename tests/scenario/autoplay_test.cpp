// The bot plays the shipped game through the console's stick and taps: a fresh save through the
// tutorial and three won levels; and a short balance run, whose CSV a designer's sheet reads.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim_run.h"

namespace {

struct Level {
  int level = 0;
  std::string result;
  float gameSeconds = 0;
  int coins = 0, bricks = 0;
  std::string army;
};

// "level 2 won in 131.3 game s (0.5 s wall) coins 101 bricks 293 army 12 Swordsman 9 (Ready 9) ..."
bool ParseLevelLine(const std::string& line, Level& l) {
  char result[16] = {};
  float wall = 0;
  int used = 0;
  if (std::sscanf(line.c_str(), "level %d %15s in %f game s (%f s wall) coins %d bricks %d army %n", &l.level, result,
                  &l.gameSeconds, &wall, &l.coins, &l.bricks, &used) < 6 ||
      used == 0)
    return false;
  l.result = result;
  l.army = line.substr(static_cast<size_t>(used));
  return true;
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, sep);) out.push_back(cell);
  return out;
}

std::string RunBot(const std::filesystem::path& dir, const std::string& args, int& status) {
  std::filesystem::create_directories(dir);
  const std::string log = (dir / "log.txt").string();
  const std::string cmd = "BRICKFRONT_ASSETS='" BF_SOURCE_DIR "/assets' '" BF_BINARY_DIR "/brickfront-sim' --save '" +
                          (dir / "save").string() + "' " + args + " 2>'" + log + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int raw = pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

}  // namespace

TEST(AutoplayScenario, TheBotPlaysAFreshSaveThroughTheTutorialAndWinsThreeLevels) {
  const auto dir = scenario::SaveDirFor("autoplay");
  std::filesystem::remove_all(dir);
  int status = -1;
  const std::string out = RunBot(dir, "--fresh --autoplay --levels 3", status);
  ASSERT_EQ(status, 0) << out;

  std::vector<Level> levels;
  for (const std::string& line : scenario::Lines(out)) {
    Level l;
    if (ParseLevelLine(line, l)) levels.push_back(l);
  }
  ASSERT_EQ(levels.size(), 3u) << out;
  for (size_t i = 0; i < levels.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    EXPECT_EQ(levels[i].level, static_cast<int>(i) + 1);
    EXPECT_EQ(levels[i].result, "won");
    // The tutorial's level takes its countdowns and building; a later one a countdown and a fight.
    EXPECT_GT(levels[i].gameSeconds, 60);
    EXPECT_LT(levels[i].gameSeconds, 420);
    EXPECT_GE(levels[i].coins, 100) << "the level's reward at least";
  }
  // The army grows: the first barrack's five and what the bot bought, then a barrack more a level.
  auto soldiers = [](const std::string& army, const std::string& kind) {
    const size_t at = army.find(kind + " ");
    return at == std::string::npos ? 0 : std::atoi(army.c_str() + at + kind.size() + 1);
  };
  EXPECT_GE(soldiers(levels[0].army, "Swordsman"), 5) << levels[0].army;
  EXPECT_GE(soldiers(levels[1].army, "Archer"), 3) << levels[1].army;
  EXPECT_GE(soldiers(levels[2].army, "Horseman"), 2) << levels[2].army;
  EXPECT_NE(out.find("autoplay: won 3 levels"), std::string::npos) << out;

  // The save is where a player who won three levels stands: level 4, tutorial done, and three
  // slots past the tutorial's five unlocked.
  auto run = scenario::RunSim(dir, "kv get-int LevelNo\nkv get-int TutorialState\nkv get-int BaseCompleted\n");
  ASSERT_EQ(run.status, 0) << run.output << run.log;
  EXPECT_EQ(scenario::Answers(run.output), (std::vector<std::string>{"4", "9", "8"}));
}

TEST(AutoplayScenario, AStuckBotSaysSoAndExitsNonZero) {
  // An asset folder whose level never starts a fight: the bot has nothing to win and must give up
  // with a message instead of running for ever. The mining ground has no battle director.
  const auto dir = scenario::SaveDirFor("autoplay_stuck");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string log = (dir / "log.txt").string();
  const std::string cmd = "BRICKFRONT_ASSETS='" BF_SOURCE_DIR "/tests/fixtures/mining' '" BF_BINARY_DIR
                          "/brickfront-sim' --save '" +
                          (dir / "save").string() + "' --fresh --scene 1 --autoplay --levels 1 2>'" + log + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  while (fread(buf, 1, sizeof buf, p) > 0) {
  }
  const int raw = pclose(p);
  std::ifstream in(log);
  const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 3) << err;
  EXPECT_NE(err.find("the bot got stuck: no progress for"), std::string::npos) << err;
}

TEST(AutoplayScenario, AShortBalanceRunWritesACsvWhoseLevelsRise) {
  const auto dir = scenario::SaveDirFor("balance");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string prefix = (dir / "balance").string();
  int status = -1;
  const std::string out = RunBot(dir, "--balance --levels 2-4 --out '" + prefix + "'", status);
  ASSERT_EQ(status, 0) << out;

  std::ifstream csv(prefix + ".csv");
  ASSERT_TRUE(csv) << out;
  std::string header;
  std::getline(csv, header);
  const std::vector<std::string> columns = Split(header, ',');
  std::map<std::string, size_t> at;
  for (size_t i = 0; i < columns.size(); ++i) at[columns[i]] = i;
  for (const char* c : {"level", "result", "enemy_tower_health", "enemy_swordsman", "enemy_archer", "player_swordsman",
                        "game_seconds", "coins_earned", "bricks_earned", "player_deaths", "enemy_deaths"})
    EXPECT_EQ(at.count(c), 1u) << "no column " << c << " in " << header;

  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(csv, line);)
    if (!line.empty()) rows.push_back(Split(line, ','));
  ASSERT_EQ(rows.size(), 3u);
  int enemies[3] = {};
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    ASSERT_EQ(rows[r].size(), columns.size());
    EXPECT_EQ(std::stoi(rows[r][at["level"]]), static_cast<int>(r) + 2);
    EXPECT_EQ(rows[r][at["result"]], "won");
    EXPECT_GT(std::stof(rows[r][at["game_seconds"]]), 0);
    EXPECT_GE(std::stoi(rows[r][at["coins_earned"]]), 100) << "the reward of a won level";
    for (const char* kind : {"swordsman", "archer", "horseman", "tank", "fighter"})
      enemies[r] += std::stoi(rows[r][at[std::string("enemy_") + kind]]);
    if (r > 0) {
      // Each level is harder than the one before: a stronger hall, at least as many enemies.
      EXPECT_GT(std::stoi(rows[r][at["enemy_tower_health"]]), std::stoi(rows[r - 1][at["enemy_tower_health"]]));
      EXPECT_GE(enemies[r], enemies[r - 1]);
    }
  }
  std::ifstream svg(prefix + ".svg");
  const std::string plot((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
  EXPECT_EQ(plot.rfind("<svg ", 0), 0u);
  EXPECT_NE(plot.find("</svg>"), std::string::npos);
  EXPECT_NE(plot.find("<polyline"), std::string::npos);
}

TEST(AutoplayScenario, PlayingACountOfLevelsStopsAfterThemAndReportsTheMemoryOfEach) {
  const auto dir = scenario::SaveDirFor("autoplay_play");
  std::filesystem::remove_all(dir);
  int status = -1;
  const std::string out = RunBot(dir, "--fresh --autoplay --play 2 --report-memory", status);
  ASSERT_EQ(status, 0) << out;
  int levels = 0;
  for (const std::string& line : scenario::Lines(out)) {
    Level l;
    if (!ParseLevelLine(line, l)) continue;
    ++levels;
    long rss = 0, peak = 0;
    const size_t at = line.find(" rss ");
    ASSERT_NE(at, std::string::npos) << line;
    ASSERT_EQ(std::sscanf(line.c_str() + at, " rss %ld kB peak %ld kB", &rss, &peak), 2) << line;
    EXPECT_GT(rss, 1000) << line;
    EXPECT_GE(peak, rss) << line;
  }
  EXPECT_EQ(levels, 2) << out;
  EXPECT_NE(out.find("autoplay: played 2 levels, 2 won"), std::string::npos) << out;
}
