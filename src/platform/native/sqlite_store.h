// The native save: one SQLite database, <saveDir>/save.db, one row per key.
//
// Values are also kept in memory, so reads never touch the disk; every write goes to the
// database at once, and Apply writes many in one transaction (the game's writes come that way,
// gathered over a frame by BatchedKeyValueStore). A damaged database is never written to: it is renamed aside (with its
// -wal and -shm files), one line is logged, and a fresh save is started. If nothing can be saved at all (no folder, no
// permission, the damaged file cannot be moved), the store keeps working in memory and says so once in the log. Nothing
// here throws.
//
// A save that can be read but not written (a read-only folder, a full disk) is read, so the player
// keeps what they had; that session's progress stays in memory and the file is left as it is.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/kv_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace bf {

class SqliteKeyValueStore : public KeyValueStore {
 public:
  explicit SqliteKeyValueStore(std::string saveDir);
  ~SqliteKeyValueStore() override;
  SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
  SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

  std::optional<KvValue> Get(std::string_view key) const override { return cache_.Get(key); }
  void Set(std::string_view key, KvValue value) override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;
  std::vector<std::string> Keys() const override { return cache_.Keys(); }
  // All of them in one transaction: one sync of the log for the lot.
  void Apply(std::span<const KvWrite> writes) override;

  const std::string& Path() const { return path_; }
  bool IsPersistent() const { return db_ != nullptr; }
  // Where a damaged save was moved at open; empty when none was.
  const std::string& SetAsidePath() const { return setAsidePath_; }

 private:
  enum class Check { Fresh, Valid, Damaged, Unusable };

  void Open();
  // Opens save.db to write (created when missing), or the file: URI given read-only, and checks it.
  Check OpenAndCheck(std::string& reason, const std::string& readOnlyUri = {});
  // For a save that cannot be written (a read-only folder, a full disk): reads it into memory.
  // False when it cannot be read either.
  bool OpenReadOnly(const std::string& whyNotWritable);
  bool LoadRows(std::string& reason);
  bool Prepare();
  bool SetAside(const std::string& reason);
  void CloseDb();
  void Step(sqlite3_stmt* stmt, std::string_view what);
  void BindUpsert(std::string_view key, const KvValue& value);

  std::string dir_;
  std::string path_;
  std::string setAsidePath_;
  MemoryKeyValueStore cache_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  bool writeFailed_ = false;
};

// The save folder: the explicit --save value when given, else $BRICKFRONT_SAVE_DIR, else
// $XDG_DATA_HOME/brickfront, else ~/.local/share/brickfront (./brickfront-save without a home).
std::string ResolveSaveDir(std::string_view explicitDir = {});

}  // namespace bf
