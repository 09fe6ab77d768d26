#include "bot_runs.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/autoplay.h"
#include "core/PPController.h"
#include "core/PPKeys.h"
#include "platform/base/kv_store.h"
#include "platform/base/random.h"

namespace bf {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

const char* const kKinds[] = {"swordsman", "archer", "horseman", "tank", "fighter"};

// On a terminal the progress line is rewritten in place; in a log it comes once a game minute.
class ProgressLine {
 public:
  ProgressLine() : tty_(isatty(fileno(stderr)) != 0) {}
  void Show(const std::string& line, float clock) {
    if (tty_) {
      std::fprintf(stderr, "\r\033[K%s", line.c_str());
      std::fflush(stderr);
    } else if (clock - last_ >= 60) {
      last_ = clock;
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  // Before a line of its own on standard output: the rewritten line goes away.
  void Clear() {
    if (tty_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  bool tty_;
  float last_ = -100;
};

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 where it cannot be read.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::string want = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(want, 0) == 0) return std::strtol(line.c_str() + want.size(), nullptr, 10);
  return -1;
}

std::string LevelLine(const AutoplayLevel& l, double wall, bool memory = false) {
  char line[512];
  std::snprintf(line, sizeof line, "level %d %s in %.1f game s (%.1f s wall) coins %d bricks %d army %s", l.level,
                l.won ? "won" : "lost", l.gameTime, wall, l.coins, l.bricks, l.army.c_str());
  std::string out = line;
  if (memory) {
    // The kernel updates the high-water mark lazily, so a fresh RSS can read above it for a moment.
    const long rss = StatusKb("VmRSS");
    std::snprintf(line, sizeof line, " rss %ld kB peak %ld kB", rss, std::max(rss, StatusKb("VmHWM")));
    out += line;
    // The heap in use as well: the RSS keeps what the allocator holds after a busy fight, so a slow
    // leak shows in the heap first. A sanitizer's allocator does not say (zero).
    const struct mallinfo2 m = mallinfo2();
    const long heap = static_cast<long>((m.uordblks + m.hblkhd) / 1024);
    if (heap > 0) {
      std::snprintf(line, sizeof line, " heap %ld kB", heap);
      out += line;
    }
  }
  return out;
}

// A save as a player arriving at `level` would have it: the tutorial done, every slot unlocked so
// far built (one per won level), the upgrades and soldiers bought along the way at a steady pace.
// Written straight into the store before the level loads, as a test sets up a save.
void PrepareSave(KeyValueStore& store, int level) {
  store.DeleteAll();
  if (level <= 1) return;  // level 1 is the fresh save: the tutorial is part of it
  static const char* const kSlots[] = {"PlayerTownHall", "Marketplace",      "AutoMiner",     "Blacksmith",
                                       "Hospital",       "BarrackSwordsman", "BarrackArcher", "BarrackStables",
                                       "WatchTower",     "WatchTower2",      "Tank",          "Fighter"};
  const int unlocked = std::min(4 + level, 12);  // the newest unlocked slot is still to be built
  store.SetInt(EnumName(PPKeys::LevelNo), level);
  store.SetInt("TutorialState", 9);
  store.SetInt("BaseCompleted", unlocked);
  store.SetInt(EnumName(PPKeys::AttackStart), 1);
  for (int k = 0; k < unlocked && k < 12; ++k) {
    store.SetInt(kSlots[k], 1000);  // more than any slot needs: it loads finished
    store.SetInt(std::string(kSlots[k]) + "_2nd", 0);
  }
  // The soldiers and upgrades the bot has bought by then when it plays from a fresh save: a few
  // soldiers of each barrack a level up to the barrack's cap, a weapon level a level.
  const int won = level - 1;
  auto soldiers = [&](int slot, const char* key, int first, int perLevel) {
    if (unlocked > slot) store.SetInt(key, std::min(10, first + perLevel * (won - (slot - 5))));
  };
  soldiers(5, "Swordsman_Count", 5, 2);
  soldiers(6, "Archer_Count", 3, 2);
  soldiers(7, "Horseman_Count", 2, 1);
  if (unlocked > 10) store.SetInt("Tank_Count", 1);
  if (unlocked > 11) store.SetInt("Fighter_Count", 1);
  store.SetInt(EnumName(PPKeys::DamageLevel), won);
  store.SetInt(EnumName(PPKeys::ArmorLevel), won * 3 / 4);
  store.SetInt(EnumName(PPKeys::PlayerHealthLevel), won / 2);
  store.SetInt(EnumName(PPKeys::AutoMineLevel), won / 5);
  store.SetInt(EnumName(PPKeys::PlayerTownHallLevel), won / 2);
  store.SetInt(EnumName(PPKeys::Coin), 30);
}

// The balance plot: one panel per series over the level, drawn by hand (no library), for a
// designer to open in a browser.
void WriteSvg(const std::string& path, const std::vector<AutoplayLevel>& rows) {
  struct Series {
    const char* title;
    std::vector<std::pair<const char*, std::vector<float>>> lines;
  };
  auto col = [&rows](auto get) {
    std::vector<float> v;
    for (const AutoplayLevel& r : rows) v.push_back(static_cast<float>(get(r)));
    return v;
  };
  std::vector<Series> panels = {
      {"Enemy town hall health", {{"health", col([](const AutoplayLevel& r) { return r.towerHealth; })}}},
      {"Armies (soldiers)",
       {{"enemy", col([](const AutoplayLevel& r) {
           int n = 0;
           for (int k : r.enemyArmy) n += k;
           return n;
         })},
        {"player", col([](const AutoplayLevel& r) {
           int n = 0;
           for (int k : r.playerArmy) n += k;
           return n;
         })}}},
      {"Game seconds played (the win, or the last try)",
       {{"time", col([](const AutoplayLevel& r) { return r.gameTime; })}}},
      {"Earned in the level",
       {{"coins", col([](const AutoplayLevel& r) { return r.coinsEarned; })},
        {"bricks", col([](const AutoplayLevel& r) { return r.bricksEarned; })}}},
      {"Deaths",
       {{"player side", col([](const AutoplayLevel& r) { return r.playerLost; })},
        {"enemy side", col([](const AutoplayLevel& r) { return r.enemyLost; })}}},
  };
  const char* const colours[] = {"#d1495b", "#2e86ab", "#66a182"};
  const int w = 900, ph = 220, top = 60, gap = 40, left = 70, right = 160;
  const int h = top + static_cast<int>(panels.size()) * (ph + gap);
  std::ofstream out(path);
  out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << w << "' height='" << h << "' font-family='sans-serif'>\n";
  out << "<rect width='100%' height='100%' fill='white'/>\n";
  out << "<text x='" << left << "' y='32' font-size='20' font-weight='bold'>Balance: the bot over levels "
      << (rows.empty() ? 0 : rows.front().level) << " to " << (rows.empty() ? 0 : rows.back().level) << "</text>\n";
  out << "<rect x='" << w - right + 12 << "' y='18' width='14' height='14' fill='#f4c7c3'/><text x='" << w - right + 32
      << "' y='30' font-size='12'>lost level</text>\n";
  const float x0 = static_cast<float>(left), x1 = static_cast<float>(w - right);
  const float n = static_cast<float>(std::max<size_t>(rows.size(), 2) - 1);
  for (size_t p = 0; p < panels.size(); ++p) {
    const float y0 = static_cast<float>(top + static_cast<int>(p) * (ph + gap)) + 20, y1 = y0 + ph - 30;
    float hi = 1;
    for (const auto& [name, v] : panels[p].lines)
      for (float x : v) hi = std::max(hi, x);
    out << "<text x='" << x0 << "' y='" << y0 - 6 << "' font-size='14' font-weight='bold'>" << panels[p].title
        << "</text>\n";
    out << "<rect x='" << x0 << "' y='" << y0 << "' width='" << x1 - x0 << "' height='" << y1 - y0
        << "' fill='#f7f7f7' stroke='#999'/>\n";
    for (int t = 0; t <= 4; ++t) {
      const float y = y1 - (y1 - y0) * static_cast<float>(t) / 4;
      out << "<line x1='" << x0 << "' x2='" << x1 << "' y1='" << y << "' y2='" << y << "' stroke='#ddd'/>";
      out << "<text x='" << x0 - 6 << "' y='" << y + 4 << "' font-size='11' text-anchor='end'>"
          << static_cast<int>(hi * static_cast<float>(t) / 4 + 0.5f) << "</text>\n";
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      const float x = x0 + (x1 - x0) * static_cast<float>(i) / n;
      if (rows.size() <= 12 || i % 2 == 0 || i + 1 == rows.size())
        out << "<text x='" << x << "' y='" << y1 + 14 << "' font-size='11' text-anchor='middle'>" << rows[i].level
            << "</text>";
      // A lost level: its column shaded, so what the bot did there reads as a defeat.
      if (!rows[i].won) {
        const float band = (x1 - x0) / n, from = std::max(x0, x - band / 2);
        out << "<rect x='" << from << "' y='" << y0 << "' width='" << std::min(x1, x + band / 2) - from << "' height='"
            << y1 - y0 << "' fill='#f4c7c3' opacity='0.6'/>";
      }
    }
    out << "\n";
    for (size_t s = 0; s < panels[p].lines.size(); ++s) {
      const auto& [name, v] = panels[p].lines[s];
      out << "<polyline fill='none' stroke-width='2' stroke='" << colours[s] << "' points='";
      for (size_t i = 0; i < v.size(); ++i)
        out << x0 + (x1 - x0) * static_cast<float>(i) / n << "," << y1 - (y1 - y0) * v[i] / hi << " ";
      out << "'/>\n";
      for (size_t i = 0; i < v.size(); ++i)
        out << "<circle r='3' fill='" << colours[s] << "' cx='" << x0 + (x1 - x0) * static_cast<float>(i) / n
            << "' cy='" << y1 - (y1 - y0) * v[i] / hi << "'/>";
      out << "\n<text x='" << x1 + 12 << "' y='" << y0 + 16 + 18 * static_cast<float>(s) << "' font-size='12' fill='"
          << colours[s] << "'>" << name << "</text>\n";
    }
    out << "<text x='" << (x0 + x1) / 2 << "' y='" << y1 + 28 << "' font-size='11' text-anchor='middle'>level</text>\n";
  }
  out << "</svg>\n";
}

// One row of the balance table as the level's own process hands it back: numbers on one line.
std::string RowText(const AutoplayLevel& l, int tries) {
  std::string s = std::to_string(l.level) + " " + (l.won ? "1" : "0") + " " + std::to_string(tries) + " " +
                  std::to_string(l.towerHealth);
  for (int n : l.enemyArmy) s += " " + std::to_string(n);
  for (int n : l.playerArmy) s += " " + std::to_string(n);
  char t[32];
  std::snprintf(t, sizeof t, " %.2f", l.gameTime);
  s += t;
  s += " " + std::to_string(l.coinsEarned) + " " + std::to_string(l.bricksEarned) + " " + std::to_string(l.playerLost) +
       " " + std::to_string(l.enemyLost) + " " + std::to_string(l.coins) + " " + std::to_string(l.bricks) + " " +
       std::to_string(l.waves) + "\n" + l.army;
  return s;
}

bool ParseRow(const std::string& text, AutoplayLevel& l, int& tries) {
  std::istringstream in(text);
  int won = 0;
  if (!(in >> l.level >> won >> tries >> l.towerHealth)) return false;
  for (int& n : l.enemyArmy) in >> n;
  for (int& n : l.playerArmy) in >> n;
  in >> l.gameTime >> l.coinsEarned >> l.bricksEarned >> l.playerLost >> l.enemyLost >> l.coins >> l.bricks >> l.waves;
  if (!in) return false;
  l.won = won != 0;
  in >> std::ws;
  std::getline(in, l.army);
  return true;
}

// The child's part of a balance run: a prepared save for the level, the bot until it has won it.
int PlayPreparedLevel(const SessionOptions& sessionOptions, const BotRunOptions& bot, const char* argv0,
                      const std::filesystem::path& root, int level, int out, ProgressLine& progress) {
  SessionOptions so = sessionOptions;
  so.saveDir = (root / ("level" + std::to_string(level))).string();
  so.fresh = true;
  so.seed = sessionOptions.seed + level;  // a fixed seed per level: the same run every time
  std::filesystem::create_directories(so.saveDir);
  int code = 0;
  {
    GameSession session("brickfront-sim", so, argv0);
    if (!session.ok()) return 2;
    PrepareSave(session.store(), level);
    session.LoadAssets();
    if (!session.LoadFirstScene(so.scene)) return 2;
    session.RegisterCommands();
    AutoplayOptions o;
    o.levels = level;
    o.takeRewards = bot.takeRewards;
    o.maxDefeats = 3;  // a level the bot loses three times running counts as lost
    Autoplay player(session.world(), session.console(), o);
    AutoplayLevel last;
    last.level = level;
    int tries = 0;
    const bool ok = player.Run(
        [&](const AutoplayLevel& l) {
          ++tries;
          last = l;
        },
        [&](const std::string& line) { progress.Show(line, player.clock()); });
    progress.Clear();
    if (!ok) {
      last.won = false;
      std::fprintf(stderr, "brickfront-sim: level %d: the bot got stuck: %s\n", level, player.failure().c_str());
      code = 3;
    }
    const std::string row = RowText(last, tries);
    if (write(out, row.data(), row.size()) < 0) code = 3;
    close(out);
  }
  std::error_code ec;
  std::filesystem::remove_all(so.saveDir, ec);
  return code;
}

}  // namespace

OptionParse ParseBotOption(const char* program, int argc, char** argv, int& i, BotRunOptions& o) {
  const std::string a = argv[i];
  if (a == "--autoplay") {
    o.autoplay = true;
  } else if (a == "--balance") {
    o.balance = true;
  } else if (a == "--take-rewards") {
    o.takeRewards = true;
  } else if (a == "--report-memory") {
    o.reportMemory = true;
  } else if (a == "--play") {
    const char* v = OptionValue(program, argc, argv, i, "--play");
    if (!v) return OptionParse::Bad;
    if (!ParseConsoleInt(v, o.levelsPlayed) || o.levelsPlayed < 1) {
      std::fprintf(stderr, "%s: --play wants a count of levels above 0, got '%s'\n", program, v);
      return OptionParse::Bad;
    }
  } else if (a == "--out") {
    const char* v = OptionValue(program, argc, argv, i, "--out");
    if (!v) return OptionParse::Bad;
    o.out = v;
  } else if (a == "--levels") {
    const char* v = OptionValue(program, argc, argv, i, "--levels");
    if (!v) return OptionParse::Bad;
    const std::string s = v;
    const size_t dash = s.find('-');
    int from = 1, to = 0;
    const bool ok = dash == std::string::npos
                        ? ParseConsoleInt(s, to)
                        : ParseConsoleInt(s.substr(0, dash), from) && ParseConsoleInt(s.substr(dash + 1), to);
    if (!ok || from < 1 || to < from) {
      std::fprintf(stderr, "%s: --levels wants N or A-B (1 <= A <= B), got '%s'\n", program, v);
      return OptionParse::Bad;
    }
    o.firstLevel = from;
    o.lastLevel = to;
  } else {
    return OptionParse::NotMine;
  }
  return OptionParse::Taken;
}

int RunAutoplay(const SessionOptions& sessionOptions, const BotRunOptions& bot, const char* argv0) {
  GameSession session("brickfront-sim", sessionOptions, argv0);
  if (!session.ok()) return 2;
  session.LoadAssets();
  if (!session.LoadFirstScene(sessionOptions.scene)) return 2;
  session.RegisterCommands();
  AutoplayOptions o;
  o.levels = bot.lastLevel;
  o.takeRewards = bot.takeRewards;
  o.levelsPlayed = bot.levelsPlayed;
  Autoplay player(session.world(), session.console(), o);
  ProgressLine progress;
  const Clock::time_point start = Clock::now();
  Clock::time_point levelStart = start;
  int won = 0;
  const bool ok = player.Run(
      [&](const AutoplayLevel& l) {
        progress.Clear();
        won += l.won ? 1 : 0;
        std::printf("%s\n", LevelLine(l, Since(levelStart), bot.reportMemory).c_str());
        std::fflush(stdout);
        levelStart = Clock::now();
      },
      [&](const std::string& line) { progress.Show(line, player.clock()); });
  progress.Clear();
  if (!ok) {
    std::fprintf(stderr, "brickfront-sim: the bot got stuck: %s\n", player.failure().c_str());
    return 3;
  }
  if (bot.levelsPlayed > 0) {
    std::printf("autoplay: played %d levels, %d won, in %.1f game s (%.1f s wall)\n", bot.levelsPlayed, won,
                player.clock(), Since(start));
  } else {
    std::printf("autoplay: won %d levels in %.1f game s (%.1f s wall)\n", bot.lastLevel, player.clock(), Since(start));
  }
  return session.brokenScenes() > 0 ? 2 : 0;
}

int RunBalance(const SessionOptions& sessionOptions, const BotRunOptions& bot, const char* argv0) {
  const std::filesystem::path root = sessionOptions.saveDir.empty() ? std::filesystem::temp_directory_path() /
                                                                          ("bf_balance_" + std::to_string(getpid()))
                                                                    : std::filesystem::path(sessionOptions.saveDir);
  std::vector<AutoplayLevel> rows;
  std::vector<int> attempts;
  ProgressLine progress;
  const Clock::time_point start = Clock::now();
  int lost = 0, broken = 0;
  for (int level = bot.firstLevel; level <= bot.lastLevel; ++level) {
    // Each level in a process of its own: the game keeps a few single instances and lists for the
    // life of the program, and a level must start from nothing but its save.
    int fds[2];
    if (pipe(fds) != 0) return 2;
    const Clock::time_point levelStart = Clock::now();
    std::fflush(nullptr);  // nothing buffered twice
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
      close(fds[0]);
      _exit(PlayPreparedLevel(sessionOptions, bot, argv0, root, level, fds[1], progress));
    }
    close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    AutoplayLevel last;
    int tries = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return 2;  // the scene does not load
    if (!ParseRow(text, last, tries)) {
      std::fprintf(stderr, "brickfront-sim: level %d: the run ended without a result (status %d)\n", level, status);
      last = AutoplayLevel{};
      last.level = level;
      ++broken;
    }
    lost += last.won ? 0 : 1;
    std::printf("%s\n", LevelLine(last, Since(levelStart)).c_str());
    std::fflush(stdout);
    rows.push_back(last);
    attempts.push_back(tries);
  }
  std::ofstream csv(bot.out + ".csv");
  csv << "level,result,attempts,enemy_tower_health";
  for (const char* k : kKinds) csv << ",enemy_" << k;
  for (const char* k : kKinds) csv << ",player_" << k;
  csv << ",game_seconds,waves,coins_earned,bricks_earned,player_deaths,enemy_deaths\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const AutoplayLevel& r = rows[i];
    csv << r.level << "," << (r.won ? "won" : "lost") << "," << attempts[i] << "," << r.towerHealth;
    for (int n : r.enemyArmy) csv << "," << n;
    for (int n : r.playerArmy) csv << "," << n;
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", r.gameTime);
    csv << "," << t << "," << r.waves << "," << r.coinsEarned << "," << r.bricksEarned << "," << r.playerLost << ","
        << r.enemyLost << "\n";
  }
  WriteSvg(bot.out + ".svg", rows);
  const int played = bot.lastLevel - bot.firstLevel + 1;
  std::printf("balance: levels %d-%d, %d won, %d lost, in %.1f s wall; %s.csv and %s.svg written\n", bot.firstLevel,
              bot.lastLevel, played - lost, lost, Since(start), bot.out.c_str(), bot.out.c_str());
  if (sessionOptions.saveDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // A lost level is a result; only a level that ended without one fails the run.
  return broken > 0 ? 3 : 0;
}

}  // namespace bf
