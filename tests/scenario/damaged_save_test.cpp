// The game against saves it cannot trust: a save file truncated, zeroed or overwritten with random
// bytes, a save folder that cannot be written, a disk that is full before the game starts or fills
// while it plays. Each time the game starts and plays, says what happened in one log line, and never
// writes over the file it found: a damaged one is set aside whole, a good one it cannot write is
// read and left as it was.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "sim_run.h"

namespace fs = std::filesystem;
using scenario::Lines;
using scenario::RunSim;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The log lines about the save: the store's, and any line naming the file (a report broken over two
// lines counts twice).
std::vector<std::string> SaveLines(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(log))
    if (line.rfind("save:", 0) == 0 || line.find("save.db") != std::string::npos) out.push_back(line);
  return out;
}

std::vector<fs::path> SetAside(const fs::path& saveDir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(saveDir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".damaged-") != std::string::npos && !name.ends_with("-wal") && !name.ends_with("-shm"))
      out.push_back(e.path());
  }
  return out;
}

// A save with progress in it, made by the game once per run of the suite: a level, coins, and enough
// entries that the file spans several pages.
const fs::path& GoodSave() {
  static const fs::path dir = [] {
    fs::path d = fs::path(::testing::TempDir()) / ("bf_good_save_" + std::to_string(getpid()));
    fs::remove_all(d);
    std::string script = "kv set-int LevelNo 3\nkv set-int Coin 123\n";
    for (int i = 0; i < 40; ++i) script += "kv set-string Pad" + std::to_string(i) + " " + std::string(200, 'p') + "\n";
    script += "frames 2\n";
    auto made = RunSim(d, script);
    EXPECT_EQ(made.status, 0) << made.log;
    return d / "save";
  }();
  return dir;
}

// Reads the progress, writes a key and plays a few frames.
const char* const kPlay =
    "kv get-int LevelNo\n"
    "kv get-int Coin\n"
    "kv set-int Probe 1\n"
    "frames 3\n"
    "kv get-int Probe\n";

struct Damage {
  const char* name;
  std::string (*make)(const std::string& good);
  const char* reason;  // in the one line; null: not damaged at all
};

std::string Random(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

const Damage kDamages[] = {
    {"truncated to half", [](const std::string& g) { return g.substr(0, g.size() / 2); }, "integrity check failed"},
    {"truncated inside the header", [](const std::string& g) { return g.substr(0, 10); }, "not a SQLite database"},
    {"zeroed", [](const std::string& g) { return std::string(g.size(), '\0'); }, "not a SQLite database"},
    // The check lists a finding per page, a line each: the report must still be one line.
    {"zeroed after the first page",
     [](const std::string& g) { return g.substr(0, 4096) + std::string(g.size() - 4096, '\0'); },
     "integrity check failed"},
    {"random bytes", [](const std::string& g) { return Random(g.size(), 1); }, "not a SQLite database"},
    {"random bytes after the header", [](const std::string& g) { return g.substr(0, 100) + Random(g.size() - 100, 2); },
     "is damaged"},
    // A kill between creating the file and its first write: there is nothing to keep.
    {"empty", [](const std::string&) { return std::string(); }, nullptr},
};

}  // namespace

TEST(DamagedSaveScenario, TheGameStartsFreshSaysSoInOneLineAndKeepsTheDamagedFile) {
  ASSERT_TRUE(fs::exists(GoodSave() / "save.db"));
  const std::string good = ReadFile(GoodSave() / "save.db");
  ASSERT_GT(good.size(), 3u * 4096u) << "the save spans several pages";
  int n = 0;
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    const fs::path dir = scenario::SaveDirFor("damaged" + std::to_string(n++));
    fs::remove_all(dir);
    fs::create_directories(dir / "save");
    const std::string damaged = d.make(good);
    WriteFile(dir / "save" / "save.db", damaged);

    auto run = RunSim(dir, kPlay);
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(Lines(run.output), (std::vector<std::string>{"0", "0", "Probe=1", "stepped 3 frames", "1"}))
        << "a fresh game that plays";
    const auto said = SaveLines(run.log);
    const auto aside = SetAside(dir / "save");
    if (!d.reason) {
      EXPECT_TRUE(said.empty()) << said.front();
      EXPECT_TRUE(aside.empty());
    } else {
      ASSERT_EQ(said.size(), 1u) << run.log;
      EXPECT_NE(said[0].find(d.reason), std::string::npos) << said[0];
      EXPECT_NE(said[0].find("started a fresh save"), std::string::npos) << said[0];
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_NE(said[0].find(aside[0].string()), std::string::npos) << "names where it went: " << said[0];
      EXPECT_EQ(ReadFile(aside[0]), damaged) << "the damaged file is kept as it was";
    }

    // The fresh save is a working one, and the damaged file is still untouched.
    auto again = RunSim(dir, "kv get-int Probe\n");
    ASSERT_EQ(again.status, 0) << again.log;
    EXPECT_EQ(Lines(again.output), std::vector<std::string>{"1"});
    EXPECT_TRUE(SaveLines(again.log).empty()) << again.log;
    if (!aside.empty()) {
      EXPECT_EQ(ReadFile(aside[0]), damaged);
    }
  }
}

namespace {

// Where a save folder can be made read-only or full. With the right to mount (as root, in a mount
// namespace of the run's own, so nothing outlives it) it is a small tmpfs; without, the folder's
// permissions and a limit on the size of the files the game writes stand in.
enum class Place { Tmpfs, Limits };

Place Available() {
  static const Place place = std::system("unshare -m true >/dev/null 2>&1") == 0 ? Place::Tmpfs : Place::Limits;
  return place;
}

struct Refusal {
  const char* name;
  // Shell lines run before the game, with MNT the save's folder (a fresh tmpfs, or a plain folder)
  // holding the good save as "save"; and after it, to give the room or the right back.
  const char* tmpfsBefore;
  const char* tmpfsAfter;
  const char* limitsBefore;
  const char* limitsAfter;
  const char* limit;  // the largest file the game may write, without the tmpfs ("" for none)
  const char* script;
  std::vector<std::string> answers;
  const char* said;  // in the one line
  bool fileUnchanged;
  bool damaged = false;  // the save was damaged before the game met it
};

// Runs the game on a copy of the good save in such a folder; the folder ends up copied to dir/after.
scenario::SimRun RunRefused(const fs::path& dir, const Refusal& r) {
  const fs::path mnt = dir / "mnt";
  fs::create_directories(mnt);
  std::ofstream(dir / "play.txt") << r.script;
  const bool tmpfs = Available() == Place::Tmpfs;
  std::string sh = "set -e\nMNT='" + mnt.string() + "'\n";
  if (tmpfs) sh += "mount -t tmpfs -o size=512k tmpfs \"$MNT\"\n";
  sh += "cp -a '" + GoodSave().string() + "' \"$MNT/save\"\n";
  sh += std::string(tmpfs ? r.tmpfsBefore : r.limitsBefore) + "\n";
  sh += "cp \"$MNT/save/save.db\" '" + (dir / "before.db").string() + "'\n";
  // SIGXFSZ ignored, so a write past the limit fails with EFBIG instead of killing the game.
  std::string limit = !tmpfs && *r.limit ? "trap '' XFSZ; prlimit --fsize=" + std::string(r.limit) + " " : "";
  // The answers go through a pipe: a size limit would cut a file of them short too.
  const std::string rcFile = (dir / "play.rc").string();
  sh += "echo 0 >'" + rcFile + "'\n{ BRICKFRONT_ASSETS='" BF_SOURCE_DIR "/assets' " + limit +
        "'" BF_BINARY_DIR "/brickfront-sim' --save \"$MNT/save\" --script '" + (dir / "play.txt").string() + "' 2>'" +
        (dir / "play.log").string() + "' || echo $? >'" + rcFile + "'; } | cat >'" + (dir / "play.out").string() +
        "'\nrc=$(cat '" + rcFile + "')\n";
  sh += std::string(tmpfs ? r.tmpfsAfter : r.limitsAfter) + "\n";
  sh += "cp -a \"$MNT/save\" '" + (dir / "after").string() + "'\nexit $rc\n";
  std::ofstream(dir / "refuse.sh") << sh;
  const std::string cmd = std::string(tmpfs ? "unshare -m " : "") + "sh '" + (dir / "refuse.sh").string() + "'";
  const int raw = std::system(cmd.c_str());
  scenario::SimRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.output = ReadFile(dir / "play.out");
  run.log = ReadFile(dir / "play.log");
  return run;
}

// Fills the tmpfs but for KiB kilobytes.
#define BF_FILL_BUT(KIB)                                                                                   \
  "dd if=/dev/zero of=\"$MNT/filler\" bs=1k count=$(( $(df -k --output=avail \"$MNT\" | tail -n1) - " #KIB \
  ")) 2>/dev/null || true"

// Zeroes the save's header: no longer a database.
#define BF_ZERO_HEADER "dd if=/dev/zero of=\"$MNT/save/save.db\" bs=100 count=1 conv=notrunc 2>/dev/null"

std::string BigWrites() {
  std::string s;
  for (int i = 0; i < 12; ++i)
    s += "kv set-string Big" + std::to_string(i) + " " + std::string(8000, 'b') + "\nframes 1\n";
  return s;
}

}  // namespace

TEST(DamagedSaveScenario, ASaveThatCannotBeWrittenIsReadAndLeftAsItWas) {
  ASSERT_TRUE(fs::exists(GoodSave() / "save.db"));
  const bool root = geteuid() == 0;
  std::cout << "[ note     ] read-only folder and full disk: "
            << (Available() == Place::Tmpfs ? "a 512 KiB tmpfs in a mount namespace of the test's own"
                                            : "folder permissions and a file size limit (prlimit --fsize)")
            << std::endl;
  if (Available() == Place::Limits && root)
    GTEST_SKIP() << "root without the right to mount: permissions cannot make a folder read-only for root";

  const std::string filling = "kv get-int Coin\nkv set-int Coin 124\nframes 2\n" + BigWrites() + "kv get-int Coin\n";
  const Refusal cases[] = {
      {"a folder that cannot be written",
       "mount -o remount,ro \"$MNT\"",
       "mount -o remount,rw \"$MNT\"",
       "chmod 0555 \"$MNT/save\"",
       "chmod 0755 \"$MNT/save\"",
       "",
       kPlay,
       {"3", "123", "Probe=1", "stepped 3 frames", "1"},
       "the folder cannot be written",
       true},
      // The log and its index cannot be made: the game can read the save but not write a thing.
      {"a disk full before the game starts",
       BF_FILL_BUT(0),
       "rm \"$MNT/filler\"",
       "true",
       "true",
       "16384",
       kPlay,
       {"3", "123", "Probe=1", "stepped 3 frames", "1"},
       "cannot write",
       true},
      // Room for the log to start, not for a dozen 8 KB texts: the writes before the disk filled stay.
      {"a disk that fills during play",
       BF_FILL_BUT(48),
       "rm \"$MNT/filler\"",
       "true",
       "true",
       "49152",
       filling.c_str(),
       {},
       "cannot write",
       false},
      // Damaged where nothing can be set aside: a fresh game in memory, and the file as it was.
      {"a damaged save in a folder that cannot be written",
       BF_ZERO_HEADER "; mount -o remount,ro \"$MNT\"",
       "mount -o remount,rw \"$MNT\"",
       BF_ZERO_HEADER "; chmod 0555 \"$MNT/save\"",
       "chmod 0755 \"$MNT/save\"",
       "",
       kPlay,
       {"0", "0", "Probe=1", "stepped 3 frames", "1"},
       "could not be set aside",
       true,
       true},
  };
  int n = 0;
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.name);
    const fs::path dir = scenario::SaveDirFor("refused" + std::to_string(n++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto run = RunRefused(dir, r);
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    const auto lines = Lines(run.output);
    if (!r.answers.empty()) {
      EXPECT_EQ(lines, r.answers) << "the progress was read and the game plays";
    } else {
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines.front(), "123");
      EXPECT_EQ(lines.back(), "124") << "the game goes on with what it has in memory";
    }
    const auto said = SaveLines(run.log);
    ASSERT_EQ(said.size(), 1u) << run.log;
    EXPECT_NE(said[0].find(r.said), std::string::npos) << said[0];
    EXPECT_EQ(said[0].find("damaged") != std::string::npos, r.damaged) << said[0];
    if (r.fileUnchanged) {
      EXPECT_EQ(ReadFile(dir / "after" / "save.db"), ReadFile(dir / "before.db")) << "not written to";
    }
    EXPECT_TRUE(SetAside(dir / "after").empty()) << "nothing could be set aside, or needed to be";

    // With the room or the right back, the save opens clean with everything written before the refusal
    // (and a damaged one is set aside now).
    fs::create_directories(dir / "reopen");
    fs::copy(dir / "after", dir / "reopen" / "save", fs::copy_options::recursive);
    auto again = RunSim(dir / "reopen", "kv get-int LevelNo\nkv get-int Coin\nkv get-int Probe\n");
    ASSERT_EQ(again.status, 0) << again.log;
    const std::vector<std::string> expected =
        r.damaged ? std::vector<std::string>{"0", "0", "0"}
                  : std::vector<std::string>{"3", r.answers.empty() ? "124" : "123", "0"};
    EXPECT_EQ(Lines(again.output), expected);
    EXPECT_EQ(SaveLines(again.log).size(), r.damaged ? 1u : 0u) << again.log;
  }
}
