// The web save: the page's localStorage, one entry per key, named "<save>/<key>".
//
// Values are also kept in memory, so reads never reach the browser; every write goes to
// localStorage at once (it is synchronous, and the browser keeps it across reloads). An entry is
// its type and value as text: "i:5", "f:0.5", "s:text" (floats with 9 digits, so they read back
// exactly).
//
// A save holding an entry that does not read back is damaged: every entry of it is copied under
// "<save>.damaged-<date>-<time>/", one line is reported, and a fresh save is started. The damaged
// entries are removed only once all the copies are written, so nothing is lost. Where the browser
// gives no storage at all (blocked, some private modes) or the storage is full, the game keeps
// its progress in memory, says so on the page's notice line once, and goes on. Nothing here throws.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/kv_store.h"

namespace bf {

class LocalStorageStore : public KeyValueStore {
 public:
  // saveName tells saves apart in one browser (tests use their own); see ResolveSaveDir.
  explicit LocalStorageStore(std::string saveName);

  std::optional<KvValue> Get(std::string_view key) const override { return cache_.Get(key); }
  void Set(std::string_view key, KvValue value) override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;
  std::vector<std::string> Keys() const override { return cache_.Keys(); }

  // True while writes reach localStorage (false when it is unavailable or a write failed).
  bool IsPersistent() const { return available_ && !writeFailed_; }
  // The name a damaged save was copied under at open; empty when none was.
  const std::string& SetAsidePath() const { return setAsidePath_; }

 private:
  void Load();
  bool SetAside(std::string_view reason);
  void Write(const std::string& entry, const std::string& text);
  void ReportWriteFailure(int status);

  std::string prefix_;
  std::string setAsidePath_;
  MemoryKeyValueStore cache_;
  bool available_ = false;
  bool writeFailed_ = false;
};

// The value of an entry as stored, and back; false when text is no entry of ours.
std::string EncodeStoredValue(const KvValue& value);
bool DecodeStoredValue(std::string_view text, KvValue& out);

// The save's name: the explicit value when given (the page's ?save=NAME), else "brickfront".
// Analytics also use it as their folder in the page's memory file system.
std::string ResolveSaveDir(std::string_view explicitDir = {});

}  // namespace bf
