/*
 * Exercises the key-value stores from a plain map in memory to a SQLite file on disk, with a
 * batching layer between them. The disk tests share a fixture that gives each one its own folder
 * and captures log lines, so a quiet open and a reported recovery can be told apart. Durability is
 * checked by closing and reopening a store, or by killing a forked child and reading what it left.
 * Damage is made by writing to the database file directly, after which the store must move it
 * aside and start again.
 */
#include "platform/base/kv_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/batched_store.h"
#include "platform/base/log.h"
#include "platform/native/sqlite_store.h"

namespace bf {
namespace {

namespace fs = std::filesystem;

TEST(MemoryKeyValueStoreTest, TypedReadsAbsentKeysAndMismatches) {
  MemoryKeyValueStore s;
  // Absent keys read as the type's zero value, so only HasKey can tell a stored 0 or empty string
  // from no entry.
  EXPECT_EQ(s.GetInt("Coin"), 0);
  EXPECT_EQ(s.GetFloat("Coin"), 0.0f);
  EXPECT_EQ(s.GetString("Coin"), "");
  EXPECT_FALSE(s.HasKey("Coin"));

  s.SetInt("Coin", 30);
  s.SetFloat("Speed", 1.5f);
  s.SetString("DAILY_RATE_TIME", "2024_3_7_9_5_3");
  // A value read as another type reads as absent, but the key is there.
  EXPECT_EQ(s.GetInt("Coin"), 30);
  EXPECT_EQ(s.GetFloat("Coin"), 0.0f);
  EXPECT_EQ(s.GetString("Coin"), "");
  EXPECT_EQ(s.GetInt("Speed"), 0);
  EXPECT_EQ(s.GetFloat("Speed"), 1.5f);
  EXPECT_EQ(s.GetInt("DAILY_RATE_TIME"), 0);
  EXPECT_TRUE(s.HasKey("Speed"));

  s.SetString("Coin", "many");  // a write of another type replaces the value
  EXPECT_EQ(s.GetInt("Coin"), 0);
  EXPECT_EQ(s.GetString("Coin"), "many");

  EXPECT_EQ(s.Keys(), (std::vector<std::string>{"Coin", "DAILY_RATE_TIME", "Speed"}));
  // One line per key in sorted key order, with the type named and strings quoted.
  EXPECT_EQ(s.Describe(),
            "Coin: string \"many\"\n"
            "DAILY_RATE_TIME: string \"2024_3_7_9_5_3\"\n"
            "Speed: float 1.5\n");
  s.DeleteKey("Coin");
  s.DeleteKey("absent");
  EXPECT_FALSE(s.HasKey("Coin"));
  s.DeleteAll();
  EXPECT_TRUE(s.Keys().empty());
}

TEST(MemoryKeyValueStoreTest, CurrentStoreDefaultsToMemoryAndCanBeSwapped) {
  // This goes into the default store, which outlives the test, hence the DeleteAll at the end.
  Store().SetInt("LevelNo", 3);
  EXPECT_EQ(Store().GetInt("LevelNo"), 3);
  MemoryKeyValueStore mine;
  SetStore(&mine);
  EXPECT_EQ(Store().GetInt("LevelNo"), 0);
  Store().SetInt("LevelNo", 5);
  EXPECT_EQ(mine.GetInt("LevelNo"), 5);
  // Null brings back the default store with its contents intact, so LevelNo is 3 again and not 5.
  // It must happen before mine leaves scope, because Store() refers to that very object.
  SetStore(nullptr);
  EXPECT_EQ(Store().GetInt("LevelNo"), 3);
  Store().DeleteAll();
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep parallel runs apart. Since SetUp removes the parent too, a
    // store opened on dir_ has to create more than one missing level.
    dir_ = fs::temp_directory_path() / ("bf_kv_" + std::to_string(getpid()) + "_" + info->name()) / "nested";
    fs::remove_all(dir_.parent_path());
    // The sink captures this fixture, so TearDown must put the previous one back before the
    // fixture is destroyed.
    previousSink_ = SetLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  void TearDown() override {
    SetLogSink(previousSink_);
    fs::remove_all(dir_.parent_path());
  }
  fs::path db() const { return dir_ / "save.db"; }
  // Set-aside databases, not counting the -wal and -shm files that went with them.
  int CountSetAside() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      // A log file moved aside carries the database's new name plus a suffix, so without this test
      // one damaged save with its log would count as two.
      const bool logFile = name.ends_with("-wal") || name.ends_with("-shm");
      if (name.find(".damaged-") != std::string::npos && !logFile) ++n;
    }
    return n;
  }

  fs::path dir_;
  std::vector<std::string> log_;
  LogSink previousSink_;
};

TEST_F(SqliteStoreTest, ValuesSurviveAReopen) {
  {
    SqliteKeyValueStore s(dir_.string());  // creates the missing folders
    EXPECT_TRUE(s.IsPersistent());
    EXPECT_EQ(s.GetInt("LevelNo"), 0);
    EXPECT_EQ(s.GetString("DAILY_RATE_TIME"), "");
    s.SetInt("LevelNo", 1);
    s.SetInt("LevelNo", 2);
    s.SetInt("Min", INT_MIN);
    s.SetInt("Max", INT_MAX);
    s.SetFloat("Third", 1.0f / 3.0f);
    s.SetFloat("Whole", 3.0f);  // a whole float stays a float
    s.SetString("Label", "等级  2");
    s.SetString("Empty", "");
    s.SetInt("Changed", 4);
    s.SetString("Changed", "now text");
    s.SetInt("Gone", 1);
    s.DeleteKey("Gone");
  }
  SqliteKeyValueStore s(dir_.string());
  EXPECT_EQ(s.GetInt("LevelNo"), 2);
  EXPECT_EQ(s.GetInt("Min"), INT_MIN);
  EXPECT_EQ(s.GetInt("Max"), INT_MAX);
  // Compared exactly: a third has no finite binary or decimal form, so any rounding on the way to
  // disk and back would show.
  EXPECT_EQ(s.GetFloat("Third"), 1.0f / 3.0f);
  EXPECT_EQ(s.GetFloat("Whole"), 3.0f);
  EXPECT_EQ(s.GetInt("Whole"), 0);
  EXPECT_EQ(s.GetString("Label"), "等级  2");
  // GetString would return an empty string for a missing key as well, so presence has to be asked
  // for separately.
  EXPECT_TRUE(s.HasKey("Empty"));
  EXPECT_EQ(s.GetString("Changed"), "now text");
  EXPECT_EQ(s.GetInt("Changed"), 0);
  EXPECT_FALSE(s.HasKey("Gone"));
  // LevelNo, Min, Max, Third, Whole, Label, Empty and Changed; rewritten keys count once and Gone
  // was deleted.
  EXPECT_EQ(s.Keys().size(), 8u);
  EXPECT_TRUE(log_.empty());

  s.DeleteAll();
  // The second store opens the file while s is still open, so the deletion must already be visible
  // to another connection.
  EXPECT_TRUE(SqliteKeyValueStore(dir_.string()).Keys().empty());
}

TEST_F(SqliteStoreTest, AWriteSurvivesAKillRightAfterIt) {
  const pid_t child = fork();
  // Stops here if the fork failed, since waitpid with -1 would wait for any child instead.
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* s = new SqliteKeyValueStore(dir_.string());  // never closed
    s->SetInt("Rock", 17);
    s->SetString("Note", "last words");
    // SIGKILL cannot be caught and runs no destructors or exit handlers, so only what the setters
    // had already handed to the system can survive. It ends the process, not the machine, so this
    // says nothing about power loss.
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  SqliteKeyValueStore s(dir_.string());
  EXPECT_EQ(s.GetInt("Rock"), 17);
  EXPECT_EQ(s.GetString("Note"), "last words");
  // The child logged into its own copy of log_, so this covers only the reopening in the parent.
  EXPECT_TRUE(log_.empty());
}

// A store that counts what reaches it, to show what the gathering layer sends on.
struct CountingStore : MemoryKeyValueStore {
  int sets = 0, deletes = 0, applies = 0;
  void Set(std::string_view key, KvValue value) override {
    ++sets;
    MemoryKeyValueStore::Set(key, std::move(value));
  }
  void DeleteKey(std::string_view key) override {
    ++deletes;
    MemoryKeyValueStore::DeleteKey(key);
  }
  void Apply(std::span<const KvWrite> writes) override {
    ++applies;
    // The base version breaks the batch into virtual Set and DeleteKey calls, which is why one
    // Apply also raises the other two counters.
    KeyValueStore::Apply(writes);
  }
};

TEST(BatchedStoreTest, ReadsSeePendingWritesAndACommitSendsOnlyChanges) {
  CountingStore inner;
  inner.SetInt("Coin", 5);
  inner.SetInt("Gone", 1);
  // The two seeding writes above were counted as well.
  inner.sets = 0;
  BatchedKeyValueStore s(inner);

  s.SetInt("Coin", 5);  // what it holds already
  s.SetInt("Rock", 3);
  s.SetInt("Rock", 4);
  s.SetString("Note", "hi");
  s.DeleteKey("Gone");
  s.DeleteKey("Never");  // absent: nothing to do
  EXPECT_EQ(s.GetInt("Rock"), 4) << "the last write, before any commit";
  EXPECT_EQ(s.GetString("Note"), "hi");
  EXPECT_FALSE(s.HasKey("Gone"));
  EXPECT_EQ(s.Keys(), (std::vector<std::string>{"Coin", "Note", "Rock"}));
  EXPECT_EQ(s.pendingCount(), 3u) << "Rock once, Note, the deletion of Gone";
  EXPECT_EQ(inner.sets + inner.deletes, 0) << "nothing reaches the store before the commit";
  EXPECT_EQ(inner.GetInt("Rock"), 0);

  s.Commit();
  EXPECT_EQ(inner.applies, 1);
  // Rock and Note. Rock was written twice but only its last value, 4, is sent; Coin already held 5
  // and is not sent at all.
  EXPECT_EQ(inner.sets, 2);
  EXPECT_EQ(inner.deletes, 1);
  EXPECT_EQ(inner.GetInt("Rock"), 4);
  EXPECT_FALSE(inner.HasKey("Gone"));
  s.Commit();  // nothing pending
  EXPECT_EQ(inner.applies, 1);
  EXPECT_EQ(s.commits(), 1);

  s.SetInt("Rock", 4);  // unchanged since the commit
  EXPECT_EQ(s.pendingCount(), 0u);
  s.SetInt("Rock", 9);
  s.DeleteAll();  // at once, dropping what waits
  EXPECT_TRUE(inner.Keys().empty());
  EXPECT_EQ(s.GetInt("Rock"), 0);
  // Had DeleteAll left the pending Rock = 9 in place, this commit would bring the key back and
  // raise applies to 2.
  s.Commit();
  EXPECT_EQ(inner.applies, 1);
}

TEST_F(SqliteStoreTest, AKillLosesOnlyTheWritesNotYetCommitted) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* disk = new SqliteKeyValueStore(dir_.string());  // never closed
    auto* s = new BatchedKeyValueStore(*disk);
    s->SetInt("Rock", 17);
    s->SetString("Note", "frame one");
    s->Commit();
    s->SetInt("Rock", 18);  // the frame the kill interrupts
    s->SetInt("Coin", 5);
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  SqliteKeyValueStore s(dir_.string());
  // 17 and not 18: the second write to Rock was still held in the child's memory when it died, as
  // was Coin.
  EXPECT_EQ(s.GetInt("Rock"), 17);
  EXPECT_EQ(s.GetString("Note"), "frame one");
  EXPECT_FALSE(s.HasKey("Coin"));
  EXPECT_TRUE(log_.empty());
}

TEST_F(SqliteStoreTest, ABatchIsOneTransactionAndSurvivesAReopen) {
  {
    SqliteKeyValueStore s(dir_.string());
    // Written before the batch so that the deletion inside it has something to remove.
    s.SetInt("Gone", 1);
    std::vector<KvWrite> writes;
    for (int i = 0; i < 50; ++i) writes.push_back({"Key" + std::to_string(i), KvValue(i)});
    writes.push_back({"Gone", std::nullopt});
    writes.push_back({"Text", KvValue(std::string("words"))});
    s.Apply(writes);
    EXPECT_EQ(s.GetInt("Key49"), 49) << "the cache follows at once";
    EXPECT_FALSE(s.HasKey("Gone"));
  }
  SqliteKeyValueStore s(dir_.string());
  EXPECT_EQ(s.GetInt("Key0"), 0);
  EXPECT_EQ(s.GetInt("Key49"), 49);
  EXPECT_EQ(s.GetString("Text"), "words");
  EXPECT_FALSE(s.HasKey("Gone"));
  // Key0 to Key49 plus Text. The count also proves Key0 was stored, as its value 0 is what a
  // missing key would return.
  EXPECT_EQ(s.Keys().size(), 51u);
}

TEST_F(SqliteStoreTest, KeysAndValuesAreStoredVerbatim) {
  const std::vector<std::string> keys = {
      "'; DROP TABLE kv; --",         "Robert'); DELETE FROM kv WHERE ('1'='1", "a\"b\"", "%_*?", "", "?1",
      std::string("nul\0inside", 10), "key with spaces\nand a newline"};
  {
    SqliteKeyValueStore s(dir_.string());
    // Building each value from its key puts the same quotes, wildcards and NUL through the value
    // path too.
    for (std::size_t i = 0; i < keys.size(); ++i) s.SetString(keys[i], keys[i] + " value");
    s.SetInt("plain", 1);
  }
  SqliteKeyValueStore s(dir_.string());
  std::vector<std::string> expected = keys;
  expected.push_back("plain");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(s.Keys(), expected);
  for (const auto& k : keys) EXPECT_EQ(s.GetString(k), k + " value");
  EXPECT_EQ(s.GetInt("plain"), 1);
}

// Each maker leaves a damaged save.db behind.
struct DamageCase {
  const char* name;
  void (*make)(const fs::path& db);
  // Text that the store's log line must contain, so each case proves it was rejected for its own
  // kind of damage.
  const char* reason;
};
// Found by GoogleTest through argument-dependent lookup; it would otherwise print the struct's raw
// bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

void Garbage(const fs::path& db) {
  static const char kBytes[] = "\x00\x01not a database\xff\xfe";
  WriteFile(db, std::string(kBytes, sizeof kBytes - 1) + std::string(3000, 'x'));
}

// A sound SQLite file with somebody else's table, so only a check of the layout can reject it.
void ForeignSchema(const fs::path& db) {
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  sqlite3_exec(h, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1);", nullptr,
               nullptr, nullptr);
  sqlite3_close(h);
}

// The inner braces close the store before the raw connection edits its row. The file and table
// stay valid; only the row's type is wrong.
void BadRowType(const fs::path& db) {
  { SqliteKeyValueStore(db.parent_path().string()).SetInt("Coin", 5); }
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  sqlite3_exec(h, "UPDATE kv SET type = 9", nullptr, nullptr, nullptr);
  sqlite3_close(h);
}

void CorruptPages(const fs::path& db) {
  {
    SqliteKeyValueStore s(db.parent_path().string());
    for (int i = 0; i < 300; ++i) s.SetString("key" + std::to_string(i), std::string(200, 'v'));
  }
  // Keep the header, wreck the pages after the schema page.
  std::string bytes = ReadFile(db);
  // Starts at byte 4104, past the first 4096-byte page, and overwrites every seventh byte up to
  // 16384. The 300 values of 200 bytes make the file large enough to have pages there.
  for (std::size_t i = 4096 + 8; i < bytes.size() && i < 4 * 4096; i += 7) bytes[i] = static_cast<char>(0xA5);
  WriteFile(db, bytes);
}

class DamagedSaveTest : public SqliteStoreTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedSaveTest, IsSetAsideIntactAndAFreshSaveIsUsed) {
  fs::create_directories(dir_);
  GetParam().make(db());
  // Written after the maker has finished, because makers open the database through SQLite, which
  // would deal with the log itself.
  WriteFile(dir_ / "save.db-wal", "stale log");
  const std::string damagedBytes = ReadFile(db());
  // Some makers run a store of their own; only lines from the opening below should count.
  log_.clear();

  {
    SqliteKeyValueStore s(dir_.string());
    ASSERT_TRUE(s.IsPersistent());
    ASSERT_FALSE(s.SetAsidePath().empty());
    EXPECT_EQ(ReadFile(s.SetAsidePath()), damagedBytes);
    // The old log has to leave with its database, or SQLite would find it beside the fresh
    // save.db.
    EXPECT_EQ(ReadFile(s.SetAsidePath() + "-wal"), "stale log");
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find(s.SetAsidePath()), std::string::npos) << log_[0];
    EXPECT_NE(log_[0].find("fresh save"), std::string::npos) << log_[0];
    EXPECT_NE(log_[0].find(GetParam().reason), std::string::npos) << log_[0];
    EXPECT_EQ(log_[0].find('\n'), std::string::npos) << "one line: " << log_[0];

    EXPECT_TRUE(s.Keys().empty());
    s.SetInt("LevelNo", 1);
  }
  // A second opening must accept the fresh save as it is: nothing more is set aside and no further
  // line is logged.
  SqliteKeyValueStore again(dir_.string());
  EXPECT_EQ(again.GetInt("LevelNo"), 1);
  EXPECT_TRUE(again.SetAsidePath().empty());
  EXPECT_EQ(CountSetAside(), 1);
  EXPECT_EQ(log_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSaveTest,
                         ::testing::Values(DamageCase{"Garbage", Garbage, "not a SQLite database"},
                                           DamageCase{"ForeignSchema", ForeignSchema, "unknown layout"},
                                           DamageCase{"BadRowType", BadRowType, "malformed entry"},
                                           DamageCase{"CorruptPages", CorruptPages, "integrity"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteStoreTest, TwoDamagedSavesInOneSecondGetTheirOwnNames) {
  fs::create_directories(dir_);
  Garbage(db());
  { SqliteKeyValueStore s(dir_.string()); }
  // Overwrites the fresh save the first store left. A set-aside name built from the time in
  // seconds alone would collide here and cost one of the two files.
  Garbage(db());
  SqliteKeyValueStore s(dir_.string());
  EXPECT_TRUE(s.IsPersistent());
  EXPECT_EQ(CountSetAside(), 2);
}

TEST_F(SqliteStoreTest, UnusableFolderFallsBackToMemory) {
  fs::create_directories(dir_.parent_path());
  // A plain file at the folder's path makes creating the folder impossible, whatever the user's
  // permissions.
  WriteFile(dir_, "a file where the folder should be");
  SqliteKeyValueStore s(dir_.string());
  EXPECT_FALSE(s.IsPersistent());
  s.SetInt("Coin", 4);
  EXPECT_EQ(s.GetInt("Coin"), 4);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("memory only"), std::string::npos) << log_[0];
  EXPECT_EQ(ReadFile(dir_), "a file where the folder should be");
}

TEST(ResolveSaveDirTest, FollowsTheOrderOfPreference) {
  struct Case {
    const char *explicitDir, *env, *xdg, *home, *expected;
  };
  // An empty value counts as unset, and a relative XDG path is passed over in favour of the home
  // folder. The explicit and environment folders are used as given, while the other two get a
  // subfolder.
  const Case cases[] = {
      {"/x/save", "/env", "/xdg", "/home/p", "/x/save"},
      {"", "/env", "/xdg", "/home/p", "/env"},
      {"", "", "/xdg", "/home/p", "/xdg/brickfront"},
      {"", nullptr, "relative", "/home/p", "/home/p/.local/share/brickfront"},
      {"", nullptr, nullptr, "/home/p", "/home/p/.local/share/brickfront"},
  };
  const auto set = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  const char* saved[3];
  std::string keep[3];
  const char* names[3] = {"BRICKFRONT_SAVE_DIR", "XDG_DATA_HOME", "HOME"};
  for (int i = 0; i < 3; ++i) {
    saved[i] = std::getenv(names[i]);
    // Copied because setenv may invalidate the pointer getenv returned; afterwards saved[i] only
    // tells whether the variable was set.
    if (saved[i]) keep[i] = saved[i];
  }
  for (const Case& c : cases) {
    set(names[0], c.env);
    set(names[1], c.xdg);
    set(names[2], c.home);
    EXPECT_EQ(ResolveSaveDir(c.explicitDir), c.expected) << c.explicitDir << " " << (c.env ? c.env : "-");
  }
  for (int i = 0; i < 3; ++i) set(names[i], saved[i] ? keep[i].c_str() : nullptr);
}

}  // namespace
}  // namespace bf
