#include "platform/native/sqlite_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/base/log.h"

namespace bf {

namespace fs = std::filesystem;

namespace {

constexpr int kSchemaVersion = 1;
enum RowType { kInt = 0, kFloat = 1, kString = 2 };

// Failures that say nothing about the file's contents: the file is left alone.
bool IsEnvironmentError(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_FULL:
      return true;
    default:
      return false;
  }
}

// Runs a statement without parameters, giving the first column of its first row.
int QueryText(sqlite3* db, const char* sql, std::string* first) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW && first) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      *first = text ? text : "";
    }
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc;
}

// Statements are stepped before the caller's text goes away, so no copy is needed. An empty view
// may have no data pointer, which SQLite would bind as NULL.
void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text(stmt, index, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_STATIC);
}

bool HasSqliteHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[16] = {};
  in.read(header, sizeof header);
  return in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0;
}

// A path as an SQLite file: URI, with the characters a URI gives a meaning escaped.
std::string FileUri(const std::string& path) {
  std::string uri = "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      uri += hex;
    } else {
      uri += c;
    }
  }
  return uri;
}

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

SqliteKeyValueStore::SqliteKeyValueStore(std::string saveDir) : dir_(std::move(saveDir)) {
  path_ = (fs::path(dir_) / "save.db").string();
  Open();
}

SqliteKeyValueStore::~SqliteKeyValueStore() { CloseDb(); }

void SqliteKeyValueStore::Open() {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) {
    Log("save: cannot create the save folder " + dir_ + " (" + ec.message() + "); progress is kept in memory only");
    return;
  }
  std::string reason;
  Check check = OpenAndCheck(reason);
  if (check == Check::Valid && !LoadRows(reason)) check = Check::Damaged;
  if (check == Check::Damaged) {
    CloseDb();
    cache_.DeleteAll();
    if (!SetAside(reason)) return;
    reason.clear();
    check = OpenAndCheck(reason);
  }
  if (check == Check::Unusable && OpenReadOnly(reason)) return;
  if (check == Check::Damaged || check == Check::Unusable) {
    Log("save: cannot open " + path_ + " (" + reason + "); progress is kept in memory only");
    CloseDb();
    return;
  }

  // WAL with synchronous=FULL: each transaction (a single Set, or a frame's writes through Apply)
  // is synced to the log before it returns, so it survives a process kill and a power cut alike.
  // SQLite's automatic checkpoint (every 1000 log pages) bounds the -wal file, and closing
  // checkpoints it back into save.db.
  std::string mode;
  QueryText(db_, "PRAGMA journal_mode=WAL", &mode);
  if (mode != "wal") Log("save: WAL journaling unavailable for " + path_ + ", using " + mode);
  QueryText(db_, "PRAGMA synchronous=FULL", nullptr);
  if (check == Check::Fresh) {
    const int rc = sqlite3_exec(db_,
                                "BEGIN;"
                                "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);"
                                "PRAGMA user_version=1;"
                                "COMMIT;",
                                nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      Log("save: cannot create " + path_ + " (" + sqlite3_errmsg(db_) + "); progress is kept in memory only");
      CloseDb();
      return;
    }
  }
  if (!Prepare()) {
    Log("save: cannot use " + path_ + " (" + sqlite3_errmsg(db_) + "); progress is kept in memory only");
    CloseDb();
    return;
  }
  // Checks are over: closing may fold the log back into the file again.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
}

bool SqliteKeyValueStore::OpenReadOnly(const std::string& whyNotWritable) {
  CloseDb();
  std::error_code ec;
  if (!fs::is_regular_file(path_, ec)) return false;
  // A read-only connection still wants the -shm file of a WAL save; where that cannot be made
  // either, the file is read as it stands (immutable: no locks, no log), which is what it holds
  // after a clean close.
  for (const char* query : {"?mode=ro", "?immutable=1"}) {
    std::string reason;
    Check check = OpenAndCheck(reason, FileUri(path_) + query);
    if (check == Check::Valid && LoadRows(reason)) {
      CloseDb();
      Log("save: cannot write " + path_ + " (" + whyNotWritable +
          "); the save was read and this session's progress is kept in memory only");
      return true;
    }
    CloseDb();
    cache_.DeleteAll();
    if (check == Check::Damaged || check == Check::Valid) {
      Log("save: " + path_ + " is damaged (" + reason + ") and cannot be written (" + whyNotWritable +
          "); it is left as it is and progress is kept in memory only");
      return true;
    }
  }
  return false;
}

SqliteKeyValueStore::Check SqliteKeyValueStore::OpenAndCheck(std::string& reason, const std::string& readOnlyUri) {
  std::error_code ec;
  const auto status = fs::status(path_, ec);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      reason = "not a regular file";
      return Check::Unusable;
    }
    if (fs::file_size(path_, ec) > 0 && !HasSqliteHeader(path_)) {
      reason = "not a SQLite database";
      return Check::Damaged;
    }
  }

  int rc = readOnlyUri.empty()
               ? sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
               : sqlite3_open_v2(readOnlyUri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  auto fail = [&](int code, std::string what) {
    if (IsEnvironmentError(code)) {
      // Nothing wrong with the file: say what the system refused ("No space left on device").
      // A folder that cannot be written shows up as a log file that cannot be made: name the folder.
      if (access(dir_.c_str(), W_OK) != 0) {
        reason = "the folder cannot be written: " + std::string(std::strerror(errno));
        return Check::Unusable;
      }
      reason = db_ ? sqlite3_errmsg(db_) : "cannot open";
      if (const int err = db_ ? sqlite3_system_errno(db_) : 0; err != 0)
        reason += std::string(": ") + std::strerror(err);
      return Check::Unusable;
    }
    reason = std::move(what);
    if (db_) reason += std::string(": ") + sqlite3_errmsg(db_);
    return Check::Damaged;
  };
  if (rc != SQLITE_OK) return fail(rc, "open failed");
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 1000);
  // Until the file is known good, closing must not checkpoint the log into it.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  std::string result;
  rc = QueryText(db_, "PRAGMA integrity_check", &result);
  if (rc != SQLITE_OK) return fail(rc, "integrity check failed");
  if (result != "ok") {
    // The check lists its findings a line each; the report is one line.
    std::replace(result.begin(), result.end(), '\n', ' ');
    if (result.size() > 200) result = result.substr(0, 200) + "...";
    reason = "integrity check failed: " + result;
    return Check::Damaged;
  }

  std::string version, objects;
  if ((rc = QueryText(db_, "PRAGMA user_version", &version)) != SQLITE_OK ||
      (rc = QueryText(db_, "SELECT count(*) FROM sqlite_master", &objects)) != SQLITE_OK) {
    return fail(rc, "cannot read the schema");
  }
  if (version == "0" && objects == "0") return Check::Fresh;

  std::string columns;
  rc = QueryText(db_,
                 "SELECT group_concat(name || ':' || type || ':' || pk, ',') FROM "
                 "(SELECT * FROM pragma_table_info('kv') ORDER BY cid)",
                 &columns);
  if (rc != SQLITE_OK) return fail(rc, "cannot read the schema");
  if (version != std::to_string(kSchemaVersion) || columns != "key:TEXT:1,type:INTEGER:0,value::0") {
    reason = "unknown layout (version " + version + ")";
    return Check::Damaged;
  }
  return Check::Valid;
}

bool SqliteKeyValueStore::LoadRows(std::string& reason) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT key, type, value FROM kv", -1, &stmt, nullptr);
  bool ok = rc == SQLITE_OK;
  while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const std::string key(keyText ? keyText : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
    const int storedType = sqlite3_column_type(stmt, 2);
    switch (sqlite3_column_int(stmt, 1)) {
      case kInt: {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
        ok = storedType == SQLITE_INTEGER && v >= INT32_MIN && v <= INT32_MAX;
        if (ok) cache_.Set(key, KvValue(static_cast<int>(v)));
        break;
      }
      case kFloat:
        ok = storedType == SQLITE_FLOAT;
        if (ok) cache_.Set(key, KvValue(static_cast<float>(sqlite3_column_double(stmt, 2))));
        break;
      case kString: {
        ok = storedType == SQLITE_TEXT;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
        if (ok)
          cache_.Set(key,
                     KvValue(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 2)))));
        break;
      }
      default:
        ok = false;
    }
    if (!ok) reason = "malformed entry for key \"" + key + "\"";
  }
  if (ok && rc != SQLITE_DONE) {
    ok = false;
    reason = std::string("cannot read the entries: ") + sqlite3_errmsg(db_);
  }
  sqlite3_finalize(stmt);
  return ok;
}

bool SqliteKeyValueStore::Prepare() {
  const unsigned flags = SQLITE_PREPARE_PERSISTENT;
  return sqlite3_prepare_v3(db_, "INSERT OR REPLACE INTO kv(key, type, value) VALUES(?1, ?2, ?3)", -1, flags, &upsert_,
                            nullptr) == SQLITE_OK &&
         sqlite3_prepare_v3(db_, "DELETE FROM kv WHERE key = ?1", -1, flags, &delete_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v3(db_, "DELETE FROM kv", -1, flags, &deleteAll_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v3(db_, "BEGIN IMMEDIATE", -1, flags, &begin_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v3(db_, "COMMIT", -1, flags, &commit_, nullptr) == SQLITE_OK;
}

bool SqliteKeyValueStore::SetAside(const std::string& reason) {
  std::string aside = path_ + ".damaged-" + Timestamp();
  std::error_code ec;
  for (int n = 1; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) {
    aside = path_ + ".damaged-" + Timestamp() + "-" + std::to_string(n);
  }
  // The log files go with the database: a stale -wal next to a fresh save.db would be replayed
  // into it. So the fresh save is only started when all of them have moved.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string from = path_ + suffix;
    if (!fs::exists(from, ec)) continue;
    fs::rename(from, aside + suffix, ec);
    if (ec) {
      Log("save: " + path_ + " is damaged (" + reason + ") and " + from + " could not be set aside (" + ec.message() +
          "); progress is kept in memory only");
      return false;
    }
  }
  setAsidePath_ = aside;
  Log("save: " + path_ + " is damaged (" + reason + "); set it aside as " + aside + " and started a fresh save");
  return true;
}

void SqliteKeyValueStore::CloseDb() {
  for (sqlite3_stmt** stmt : {&upsert_, &delete_, &deleteAll_, &begin_, &commit_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void SqliteKeyValueStore::Step(sqlite3_stmt* stmt, std::string_view what) {
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc != SQLITE_DONE && !writeFailed_) {
    // Once is enough: a full disk would otherwise log on every write.
    writeFailed_ = true;
    Log("save: cannot write " + std::string(what) + " to " + path_ + " (" + sqlite3_errmsg(db_) +
        "); later write failures are not reported");
  }
}

void SqliteKeyValueStore::BindUpsert(std::string_view key, const KvValue& value) {
  BindText(upsert_, 1, key);
  if (const int* i = std::get_if<int>(&value)) {
    sqlite3_bind_int(upsert_, 2, kInt);
    sqlite3_bind_int(upsert_, 3, *i);
  } else if (const float* f = std::get_if<float>(&value)) {
    sqlite3_bind_int(upsert_, 2, kFloat);
    sqlite3_bind_double(upsert_, 3, static_cast<double>(*f));
  } else {
    sqlite3_bind_int(upsert_, 2, kString);
    BindText(upsert_, 3, std::get<std::string>(value));
  }
}

void SqliteKeyValueStore::Set(std::string_view key, KvValue value) {
  if (db_) {
    BindUpsert(key, value);
    Step(upsert_, key);
  }
  cache_.Set(key, std::move(value));
}

void SqliteKeyValueStore::Apply(std::span<const KvWrite> writes) {
  if (writes.empty()) return;
  if (db_) {
    // Inside one transaction a failed row leaves the others to commit; Step reports it once.
    Step(begin_, "the start of a batch of writes");
    for (const KvWrite& w : writes) {
      if (w.value) {
        BindUpsert(w.key, *w.value);
        Step(upsert_, w.key);
      } else {
        BindText(delete_, 1, w.key);
        Step(delete_, w.key);
      }
    }
    Step(commit_, "a batch of writes");
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  for (const KvWrite& w : writes) {
    if (w.value) {
      cache_.Set(w.key, *w.value);
    } else {
      cache_.DeleteKey(w.key);
    }
  }
}

void SqliteKeyValueStore::DeleteKey(std::string_view key) {
  if (db_) {
    BindText(delete_, 1, key);
    Step(delete_, key);
  }
  cache_.DeleteKey(key);
}

void SqliteKeyValueStore::DeleteAll() {
  if (db_) Step(deleteAll_, "the deletion of every key");
  cache_.DeleteAll();
}

std::string ResolveSaveDir(std::string_view explicitDir) {
  if (!explicitDir.empty()) return std::string(explicitDir);
  const auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  if (std::string dir = env("BRICKFRONT_SAVE_DIR"); !dir.empty()) return dir;
  // Relative XDG paths are invalid and ignored.
  if (std::string xdg = env("XDG_DATA_HOME"); !xdg.empty() && xdg[0] == '/') return xdg + "/brickfront";
  if (std::string home = env("HOME"); !home.empty()) return home + "/.local/share/brickfront";
  return "brickfront-save";
}

}  // namespace bf
