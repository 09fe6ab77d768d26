/*
 * Keeps a save in the browser's localStorage with a copy in memory. The JavaScript functions catch
 * the browser's exceptions and return status codes; entries are listed through a snapshot held on
 * Module, which must be taken before bf_ls_entry reads from it. Load fills the memory copy or, at
 * an entry that does not decode, has SetAside move the whole save away. After that, changes go to
 * the browser while available_ is set, and to memory in every case.
 */
#include "platform/web/local_storage_store.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/base/log.h"
#include "platform/web/page_notice.h"

// The EM_JS bodies are JavaScript, which clang-format would mangle.
// clang-format off
EM_JS(int, bf_ls_available, (), {
  try {
    const s = window.localStorage;
    if (!s) return 0;
    // Blocked storage can throw on access, so a read is tried inside the catch; it leaves nothing
    // behind in the storage.
    s.getItem("brickfront-probe");
    return 1;
  } catch (e) {
    return 0;
  }
});

// Takes a snapshot of the entries under prefix, for bf_ls_entry to hand out one by one.
EM_JS(int, bf_ls_snapshot, (const char* prefixPtr), {
  const prefix = UTF8ToString(prefixPtr);
  const found = [];
  try {
    const s = window.localStorage;
    for (let i = 0; i < s.length; ++i) {
      const k = s.key(i);
      // Name and value are copied out, so entries can be written or removed later without shifting
      // the indices that bf_ls_entry uses.
      if (k !== null && k.startsWith(prefix)) found.push([ k, s.getItem(k) ]);
    }
  } catch (e) {
  }
  found.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  Module["bfStoreSnapshot"] = found;
  return found.length;
});

// Part 0 (the name) or 1 (the value) of snapshot entry i, as a string the caller frees.
EM_JS(char*, bf_ls_entry, (int i, int part), {
  const text = String(Module["bfStoreSnapshot"][i][part]);
  const size = lengthBytesUTF8(text) + 1;
  const ptr = _malloc(size);
  stringToUTF8(text, ptr, size);
  return ptr;
});

EM_JS(void, bf_ls_drop_snapshot, (), { delete Module["bfStoreSnapshot"]; });

EM_JS(int, bf_ls_set, (const char* name, const char* value), {
  try {
    window.localStorage.setItem(UTF8ToString(name), UTF8ToString(value));
    return 0;
  } catch (e) {
    // Browsers have named the quota error differently, and 22 is its legacy code. Any other
    // exception returns 2.
    const full = e && (e.name === "QuotaExceededError" || e.name === "NS_ERROR_DOM_QUOTA_REACHED" || e.code === 22);
    return full ? 1 : 2;
  }
});

EM_JS(void, bf_ls_remove, (const char* name), {
  try {
    window.localStorage.removeItem(UTF8ToString(name));
  } catch (e) {
  }
});
// clang-format on

namespace bf {

namespace {

// What a write returns: 0 written, 1 the storage is full, 2 any other refusal.
constexpr int kWritten = 0, kFull = 1;

// Takes ownership of a string that bf_ls_entry allocated with _malloc, hence the free here; null
// becomes an empty string.
std::string TakeString(char* p) {
  std::string s = p ? p : "";
  std::free(p);
  return s;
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

std::string EncodeStoredValue(const KvValue& value) {
  if (const int* i = std::get_if<int>(&value)) return "i:" + std::to_string(*i);
  if (const float* f = std::get_if<float>(&value)) {
    char buf[32];
    // Nine significant digits identify a float exactly: 0.1f is written as "f:0.100000001" and
    // parses back to the same bits.
    std::snprintf(buf, sizeof buf, "f:%.9g", static_cast<double>(*f));
    return buf;
  }
  return "s:" + std::get<std::string>(value);
}

// Leaves out untouched when it returns false. The text after the colon may be empty only for a
// string, so "s:" is a valid empty value while "i:" and "f:" are refused.
bool DecodeStoredValue(std::string_view text, KvValue& out) {
  if (text.size() < 2 || text[1] != ':') return false;
  const std::string body(text.substr(2));
  char* end = nullptr;
  errno = 0;
  switch (text[0]) {
    case 'i': {
      const long long v = std::strtoll(body.c_str(), &end, 10);
      // "i:5x" fails because parsing stops at the x, and "i:3000000000" because it fits a long
      // long but not an int. errno catches numbers too long even for a long long.
      if (body.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
      out = static_cast<int>(v);
      return true;
    }
    case 'f': {
      const float v = std::strtof(body.c_str(), &end);
      // errno is not consulted here: strtof may set it for a very small float that still reads
      // back correctly.
      if (body.empty() || *end != '\0' || std::isnan(v)) return false;
      out = v;
      return true;
    }
    case 's':
      out = body;
      return true;
    default:
      return false;
  }
}

std::string ResolveSaveDir(std::string_view explicitDir) {
  return explicitDir.empty() ? std::string("brickfront") : std::string(explicitDir);
}

// The slash ends the save's name, so the prefix "brickfront/" matches neither a save called
// "brickfront2" nor the copies under "brickfront.damaged-...". Load needs the prefix, which is set
// before the body runs.
LocalStorageStore::LocalStorageStore(std::string saveName) : prefix_(std::move(saveName) + "/") { Load(); }

void LocalStorageStore::Load() {
  available_ = bf_ls_available() != 0;
  if (!available_) {
    ShowPageNotice(
        "Saving is off: this browser keeps no data for the page (blocked storage or a private window). "
        "Progress lasts until the page closes.");
    return;
  }
  const int count = bf_ls_snapshot(prefix_.c_str());
  std::string damagedKey;
  for (int i = 0; i < count && damagedKey.empty(); ++i) {
    // The cache holds bare keys; the prefix exists only in the browser's entry names.
    std::string key = TakeString(bf_ls_entry(i, 0)).substr(prefix_.size());
    KvValue value;
    if (DecodeStoredValue(TakeString(bf_ls_entry(i, 1)), value)) {
      cache_.Set(key, std::move(value));
    } else {
      damagedKey = std::move(key);
    }
  }
  if (!damagedKey.empty()) {
    // Entries read before the damaged one are already in the cache, so it is emptied to make the
    // fresh save start with nothing.
    cache_.DeleteAll();
    // If the copies could not be written, the old entries are still in place; clearing available_
    // keeps later writes and deletes from touching them.
    if (!SetAside("the entry \"" + damagedKey + "\" does not read back")) available_ = false;
  }
  // SetAside replaces the snapshot with its own and leaves it on Module, so this one call releases
  // either.
  bf_ls_drop_snapshot();
}

bool LocalStorageStore::SetAside(std::string_view reason) {
  // Drops the trailing slash, so "brickfront/" becomes "brickfront" and the copies' prefix is
  // built from that.
  const std::string save = prefix_.substr(0, prefix_.size() - 1);
  const std::string aside = save + ".damaged-" + Timestamp() + "/";
  const int count = bf_ls_snapshot(prefix_.c_str());
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name = TakeString(bf_ls_entry(i, 0));
    const std::string copy = aside + name.substr(prefix_.size());
    if (bf_ls_set(copy.c_str(), TakeString(bf_ls_entry(i, 1)).c_str()) != kWritten) {
      ShowPageNotice("Saving is off: the save \"" + save + "\" is damaged (" + std::string(reason) +
                     ") and could not be set aside (the storage is full). Progress lasts until the page closes.");
      return false;
    }
    names.push_back(std::move(name));
  }
  for (const std::string& name : names) bf_ls_remove(name.c_str());
  setAsidePath_ = aside;
  ShowPageNotice("The save \"" + save + "\" was damaged (" + std::string(reason) + "); it was set aside as \"" + aside +
                 "\" and a fresh save started.");
  return true;
}

// A failure does not clear available_, so later writes are still attempted, though IsPersistent
// stays false from then on.
void LocalStorageStore::Write(const std::string& entry, const std::string& text) {
  const int status = bf_ls_set((prefix_ + entry).c_str(), text.c_str());
  if (status != kWritten) ReportWriteFailure(status);
}

void LocalStorageStore::ReportWriteFailure(int status) {
  // Once is enough: a full storage would otherwise speak on every write.
  if (writeFailed_) return;
  writeFailed_ = true;
  ShowPageNotice(status == kFull ? "Saving stopped: the browser's storage for this page is full. The game goes on; "
                                   "new progress is not kept."
                                 : "Saving stopped: the browser refused to store the game's progress. The game goes "
                                   "on; new progress is not kept.");
}

void LocalStorageStore::Set(std::string_view key, KvValue value) {
  // The text is encoded before the value is moved into the cache. The cache is updated even when
  // the write fails, so the game reads what it last set.
  if (available_) Write(std::string(key), EncodeStoredValue(value));
  cache_.Set(key, std::move(value));
}

void LocalStorageStore::DeleteKey(std::string_view key) {
  if (available_) bf_ls_remove((prefix_ + std::string(key)).c_str());
  cache_.DeleteKey(key);
}

void LocalStorageStore::DeleteAll() {
  if (available_) {
    // Collects the names first and removes them afterwards. Only entries under this save's prefix
    // go; other saves and set-aside copies remain.
    const int count = bf_ls_snapshot(prefix_.c_str());
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(TakeString(bf_ls_entry(i, 0)));
    bf_ls_drop_snapshot();
    for (const std::string& name : names) bf_ls_remove(name.c_str());
  }
  cache_.DeleteAll();
}

}  // namespace bf
