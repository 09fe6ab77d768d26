// A pass-through layer in front of the save that, when asked (--store-journal FILE), appends every
// change it hands the save to a text file: the crash tests replay it to know each state the save
// was ever in, and check that a save reopened after a kill is exactly one of them.
//
// Without a file it only forwards. With one, each change is appended (one write(2) per record)
// before the save sees it, so after a kill the journal holds every change the save may hold, and at
// most one it does not. A record:
//
//   commit N          (or "base": the whole store when the journal opened; or "clear N")
//   key: int 5        (the lines of KeyValueStore::Describe, for the keys written)
//   key: deleted
//   end
#pragma once

#include <string>

#include "platform/base/kv_store.h"

namespace bf {

class JournaledStore : public KeyValueStore {
 public:
  explicit JournaledStore(KeyValueStore& inner) : inner_(&inner) {}
  ~JournaledStore() override;
  JournaledStore(const JournaledStore&) = delete;
  JournaledStore& operator=(const JournaledStore&) = delete;

  // Starts the journal (truncating the file) with a "base" record of what the store holds now.
  // False, with error set, when the file cannot be made.
  bool Open(const std::string& path, std::string& error);

  std::optional<KvValue> Get(std::string_view key) const override { return inner_->Get(key); }
  void Set(std::string_view key, KvValue value) override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;
  std::vector<std::string> Keys() const override { return inner_->Keys(); }
  void Apply(std::span<const KvWrite> writes) override;

 private:
  void Record(const char* head, std::span<const KvWrite> writes);

  KeyValueStore* inner_;
  int fd_ = -1;
  long long commits_ = 0;
  std::string buf_;
};

}  // namespace bf
