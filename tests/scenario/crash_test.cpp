// The save under kills at random moments: the bot plays one save on and on while the runner is
// killed (SIGKILL) at a random wall moment, again and again, each run going on from the save the
// last one left. After each kill the save is reopened and must be exactly one of the states the
// run's own store journal (--store-journal) says the save was in: the one after the last change the
// journal holds, or the one before it (the journal is written just before the save is). So every
// key holds a value the run wrote, the level never goes back, and no action (a sale, a build, an
// upgrade) is found half done, since a frame's writes are committed together.
//
// BF_KILL_COUNT (default 12) kills, at moments from BF_KILL_SEED (default 21), between 0.2 s and
// BF_KILL_MAX_MS (default 4000) after the start.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/native/sqlite_store.h"
#include "sim_run.h"

namespace {

using State = std::map<std::string, std::string>;  // key -> its Describe text ("int 5")

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// "key: int 5" -> {"key", "int 5"}.
std::pair<std::string, std::string> SplitEntry(const std::string& line) {
  const size_t colon = line.find(": ");
  if (colon == std::string::npos) return {line, ""};
  return {line.substr(0, colon), line.substr(colon + 2)};
}

State Parse(const std::string& described) {
  State s;
  std::istringstream in(described);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) s.insert(SplitEntry(line));
  return s;
}

int IntOf(const State& s, const std::string& key) {
  const auto it = s.find(key);
  return it != s.end() && it->second.rfind("int ", 0) == 0 ? std::atoi(it->second.c_str() + 4) : 0;
}

// A journal read back: the state at its start, then after each whole record (a torn last record,
// cut by the kill inside its write, is dropped: the save never saw it).
struct Journal {
  std::vector<State> states;
  std::vector<std::vector<std::pair<std::string, std::string>>> changes;  // per record after the base
  std::map<std::string, std::set<std::string>> written;                   // every value each key held
  bool torn = false;
};

Journal ReadJournal(const std::filesystem::path& path) {
  Journal j;
  std::ifstream in(path);
  std::string line, head;
  std::vector<std::string> body;
  bool open = false;
  while (std::getline(in, line)) {
    if (!open) {
      head = line;
      body.clear();
      open = true;
      continue;
    }
    if (line != "end") {
      body.push_back(line);
      continue;
    }
    open = false;
    State next = j.states.empty() ? State{} : j.states.back();
    std::vector<std::pair<std::string, std::string>> change;
    if (head.rfind("clear", 0) == 0) next.clear();
    for (const std::string& b : body) {
      auto [key, value] = SplitEntry(b);
      if (value == "deleted") {
        next.erase(key);
      } else {
        next[key] = value;
        j.written[key].insert(value);
      }
      change.emplace_back(key, value);
    }
    if (!j.states.empty()) j.changes.push_back(std::move(change));
    j.states.push_back(std::move(next));
  }
  j.torn = open;
  return j;
}

std::string Show(const State& s) {
  std::string out;
  for (const auto& [k, v] : s) out += "  " + k + ": " + v + "\n";
  return out;
}

bool Lowers(const State& before, const State& after, const std::string& key) {
  return IntOf(after, key) < IntOf(before, key);
}

}  // namespace

TEST(CrashScenario, ASaveKilledAtRandomMomentsIsAlwaysOneStateTheRunCommitted) {
  const int kills = EnvInt("BF_KILL_COUNT", 12);
  const unsigned seed = static_cast<unsigned>(EnvInt("BF_KILL_SEED", 21));
  const int maxMs = EnvInt("BF_KILL_MAX_MS", 4000);
  auto dir = scenario::SaveDirFor("crash");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path save = dir / "save";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(200, std::max(201, maxMs));

  int previousLevel = 0, killedBeforeStart = 0, onLast = 0, onOneBefore = 0, endedEarly = 0, commitsSeen = 0,
      halfActions = 0, heals = 0;
  std::map<int, int> levelsAtKill;
  State previous;
  for (int k = 0; k < kills; ++k) {
    SCOPED_TRACE("kill " + std::to_string(k) + " of " + std::to_string(kills) + ", seed " + std::to_string(seed));
    const std::filesystem::path journal = dir / ("journal-" + std::to_string(k) + ".txt");
    const int waitMs = moment(random);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string out = (dir / "out.txt").string();
      if (FILE* f = std::fopen(out.c_str(), "w")) {
        dup2(fileno(f), 1);
        dup2(fileno(f), 2);
      }
      setenv("BRICKFRONT_ASSETS", BF_SOURCE_DIR "/assets", 1);
      const std::string s = save.string(), j = journal.string();
      // The first run starts a fresh save; every later one goes on from what the kill left.
      std::vector<const char*> args = {"brickfront-sim", "--autoplay", "--levels",        "100",
                                       "--save",         s.c_str(),    "--store-journal", j.c_str()};
      if (k == 0) args.push_back("--fresh");
      args.push_back(nullptr);
      execv(BF_BINARY_DIR "/brickfront-sim", const_cast<char* const*>(args.data()));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    int status = 0;
    const bool killed = waitpid(pid, &status, WNOHANG) == 0;
    if (killed) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    } else {
      ++endedEarly;  // it ended on its own: the save must then hold its very last state
    }

    const Journal j = ReadJournal(journal);
    if (j.states.empty() && killed) {
      // A loaded machine can be slow enough that the kill lands before the game opened its save:
      // then nothing may have changed in it.
      bf::SqliteKeyValueStore untouched(save.string());
      EXPECT_EQ(Parse(untouched.Describe()), previous) << "a run killed before it started changed the save";
      ++killedBeforeStart;
      continue;
    }
    ASSERT_FALSE(j.states.empty()) << "no base record in " << journal;
    commitsSeen += static_cast<int>(j.changes.size());
    if (k > 0) {
      EXPECT_EQ(j.states.front(), previous) << "the next run reads the save as the kill left it";
    }

    bf::SqliteKeyValueStore reopened(save.string());
    ASSERT_TRUE(reopened.IsPersistent()) << "the save opens for writing";
    ASSERT_TRUE(reopened.SetAsidePath().empty()) << "the save is not found damaged";
    const State now = Parse(reopened.Describe());

    // Every key holds a value this run (or the save before it) wrote.
    for (const auto& [key, value] : now) {
      const auto w = j.written.find(key);
      EXPECT_TRUE(w != j.written.end() && w->second.count(value)) << key << ": " << value << " was never written";
    }
    const size_t n = j.states.size() - 1;
    const bool last = now == j.states[n];
    const bool oneBefore = !last && n > 0 && now == j.states[n - 1] && !j.torn && killed;
    EXPECT_TRUE(last || oneBefore) << "the reopened save is no state the run committed (" << n
                                   << " commits); it holds:\n"
                                   << Show(now) << "the last committed:\n"
                                   << Show(j.states[n]);
    onLast += last ? 1 : 0;
    onOneBefore += oneBefore ? 1 : 0;

    // The level never goes back, within the run or across the kills.
    const int level = IntOf(now, "LevelNo");
    int highest = previousLevel;
    for (size_t i = 0; i + 1 < j.states.size(); ++i) highest = std::max(highest, IntOf(j.states[i], "LevelNo"));
    EXPECT_GE(level, highest) << "LevelNo went back";
    previousLevel = std::max(previousLevel, level);
    ++levelsAtKill[level];

    // One action, one commit: a commit that takes bricks or coins gives something back in it.
    for (size_t i = 0; i < j.changes.size(); ++i) {
      const State& before = j.states[i];
      const State& after = j.states[i + 1];
      if (!Lowers(before, after, "Rock") && !Lowers(before, after, "Coin")) continue;
      bool gives = false;
      for (const auto& [key, value] : j.changes[i])
        if (value != "deleted" && (!before.count(key) || IntOf(after, key) > IntOf(before, key))) gives = true;
      // A heal spends its 10 coins on the character's health, which no save keeps.
      if (!gives && j.changes[i].size() == 1 && IntOf(before, "Coin") - IntOf(after, "Coin") == 10) {
        ++heals;
        continue;
      }
      if (!gives) {
        ++halfActions;
        std::string lines;
        for (const auto& [key, value] : j.changes[i])
          lines += "  " + key + ": " + (before.count(key) ? before.at(key) : "(none)") + " -> " + value + "\n";
        ADD_FAILURE() << "commit " << i + 1 << " of " << journal << " only takes:\n" << lines;
      }
    }
    previous = now;
  }
  std::printf(
      "[ crash   ] %d kills (%d ended first, %d before the save opened), %d commits journalled; reopened at the last "
      "commit %d, one "
      "before %d; commits taking without giving %d (heals %d); LevelNo at the kills:",
      kills, endedEarly, killedBeforeStart, commitsSeen, onLast, onOneBefore, halfActions, heals);
  for (const auto& [level, count] : levelsAtKill) std::printf(" %d:%d", level, count);
  std::printf("\n");
  std::filesystem::remove_all(dir);
}
