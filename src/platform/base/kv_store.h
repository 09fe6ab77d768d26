// The persistent key-value store: 32-bit integers, floats and strings by text key.
//
// Each key holds one value of one type; setting a key with another type replaces it. Reading a
// key with a type other than the one it holds gives the same as an absent key (0, 0.0f, ""), so a
// stray write of the wrong type can never be misread as a number. HasKey sees keys of any type.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace bf {

using KvValue = std::variant<int, float, std::string>;

// One change for Apply: a value to store, or none to delete the key.
struct KvWrite {
  std::string key;
  std::optional<KvValue> value;
};

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;

  int GetInt(std::string_view key) const;
  float GetFloat(std::string_view key) const;
  std::string GetString(std::string_view key) const;
  void SetInt(std::string_view key, int value) { Set(key, KvValue(value)); }
  void SetFloat(std::string_view key, float value) { Set(key, KvValue(value)); }
  void SetString(std::string_view key, std::string_view value) { Set(key, KvValue(std::string(value))); }
  bool HasKey(std::string_view key) const { return Get(key).has_value(); }

  // One line per key in key order: `key: int 5`, `key: float 0.5`, `key: string "text"`.
  std::string Describe() const;
  // One key's line of Describe, without the newline.
  static std::string DescribeEntry(std::string_view key, const KvValue& value);

  virtual std::optional<KvValue> Get(std::string_view key) const = 0;
  virtual void Set(std::string_view key, KvValue value) = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  virtual void DeleteAll() = 0;
  virtual std::vector<std::string> Keys() const = 0;  // sorted
  // Several changes at once, in order. A back end that can makes them durable together (one
  // transaction); the default applies them one by one.
  virtual void Apply(std::span<const KvWrite> writes);
};

// Keeps everything in memory: the store of tests, and the fallback when nothing can be saved.
class MemoryKeyValueStore : public KeyValueStore {
 public:
  std::optional<KvValue> Get(std::string_view key) const override;
  void Set(std::string_view key, KvValue value) override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override { values_.clear(); }
  std::vector<std::string> Keys() const override;

  const std::map<std::string, KvValue, std::less<>>& Values() const { return values_; }

 private:
  std::map<std::string, KvValue, std::less<>> values_;
};

// The store the game reads and writes. Until one is set it is a process-wide in-memory store.
// SetStore does not take ownership; nullptr goes back to the in-memory one.
KeyValueStore& Store();
void SetStore(KeyValueStore* store);

}  // namespace bf
