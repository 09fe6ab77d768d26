/*
 * Builds typed reads, batched writes and a readable dump on the few virtual operations of a store,
 * and supplies the in-memory store. The typed getters and Describe go through Get, so a back end
 * only has to implement the raw operations. A process-wide pointer decides which store callers
 * reach, with a static in-memory one standing in while the pointer is null.
 */
#include "platform/base/kv_store.h"

#include <cstdio>

namespace bf {

int KeyValueStore::GetInt(std::string_view key) const {
  const auto v = Get(key);
  // get_if gives null for another type, so a missing key and a wrong type take the same path: the
  // string "5" read here gives 0.
  const int* i = v ? std::get_if<int>(&*v) : nullptr;
  return i ? *i : 0;
}

float KeyValueStore::GetFloat(std::string_view key) const {
  const auto v = Get(key);
  const float* f = v ? std::get_if<float>(&*v) : nullptr;
  return f ? *f : 0.0f;
}

std::string KeyValueStore::GetString(std::string_view key) const {
  auto v = Get(key);
  // v is a local copy and not const, so its string can be moved out.
  std::string* s = v ? std::get_if<std::string>(&*v) : nullptr;
  return s ? std::move(*s) : std::string();
}

void KeyValueStore::Apply(std::span<const KvWrite> writes) {
  // Order matters when a key appears twice: the last write wins.
  for (const KvWrite& w : writes) {
    if (w.value) {
      Set(w.key, *w.value);
    } else {
      DeleteKey(w.key);
    }
  }
}

namespace {
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast keeps bytes from 0x80 up, which may be negative as char, out of this branch, so
        // UTF-8 text passes unescaped. Byte 1 becomes \x01.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}
}  // namespace

std::string KeyValueStore::DescribeEntry(std::string_view key, const KvValue& value) {
  std::string out(key);
  out += ": ";
  if (const int* i = std::get_if<int>(&value)) {
    out += "int " + std::to_string(*i);
  } else if (const float* f = std::get_if<float>(&value)) {
    char buf[32];
    // Nine significant digits are enough to tell any two floats apart: 0.1f prints as 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(*f));
    out += "float ";
    out += buf;
  } else {
    out += "string ";
    AppendQuoted(out, std::get<std::string>(value));
  }
  return out;
}

std::string KeyValueStore::Describe() const {
  std::string out;
  for (const std::string& key : Keys()) {
    const auto v = Get(key);
    if (!v) continue;
    out += DescribeEntry(key, *v);
    out += '\n';
  }
  return out;
}

std::optional<KvValue> MemoryKeyValueStore::Get(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemoryKeyValueStore::Set(std::string_view key, KvValue value) {
  // The map's transparent comparison looks up the view directly; a key string is built only for a
  // new entry.
  const auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
}

void MemoryKeyValueStore::DeleteKey(std::string_view key) {
  const auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

std::vector<std::string> MemoryKeyValueStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(values_.size());
  for (const auto& [key, value] : values_) keys.push_back(key);
  return keys;
}

namespace {
KeyValueStore*& Current() {
  static KeyValueStore* current = nullptr;
  return current;
}
}  // namespace

KeyValueStore& Store() {
  // Its contents stay in place while another store is set.
  static MemoryKeyValueStore fallback;
  KeyValueStore* current = Current();
  return current ? *current : fallback;
}

void SetStore(KeyValueStore* store) { Current() = store; }

}  // namespace bf
