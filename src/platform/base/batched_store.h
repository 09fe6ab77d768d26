// A write-gathering layer over a key-value store: writes wait in memory and reach the store
// together when Commit runs, once per frame, in one transaction where the store has them.
//
// Readers see pending writes, so to the game every read still returns the last value written and
// nothing is cached behind its back; only durability moves to the end of the frame, and a process
// killed mid-frame loses that frame's writes at most. A write of the value the key already holds
// changes nothing and is dropped, so numbers rewritten every few frames cost no disk work.
// Committing allocates nothing once the pending list has held as many keys as a frame writes.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/kv_store.h"

namespace bf {

class BatchedKeyValueStore : public KeyValueStore {
 public:
  explicit BatchedKeyValueStore(KeyValueStore& inner) : inner_(&inner) {}
  ~BatchedKeyValueStore() override { Commit(); }
  BatchedKeyValueStore(const BatchedKeyValueStore&) = delete;
  BatchedKeyValueStore& operator=(const BatchedKeyValueStore&) = delete;

  std::optional<KvValue> Get(std::string_view key) const override;
  void Set(std::string_view key, KvValue value) override;
  void DeleteKey(std::string_view key) override;
  // Goes to the store at once, with whatever was pending dropped.
  void DeleteAll() override;
  std::vector<std::string> Keys() const override;
  void Apply(std::span<const KvWrite> writes) override;

  // Hands the pending writes to the store in one Apply; nothing happens when none wait.
  void Commit();
  size_t pendingCount() const { return count_; }
  // Commits made so far that carried at least one write.
  long long commits() const { return commits_; }

 private:
  const KvWrite* Pending(std::string_view key) const;
  void Put(std::string_view key, std::optional<KvValue> value);

  KeyValueStore* inner_;
  // The first count_ entries are pending; later ones keep their key buffers for reuse.
  std::vector<KvWrite> pending_;
  size_t count_ = 0;
  long long commits_ = 0;
};

}  // namespace bf
