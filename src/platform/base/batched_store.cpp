/*
 * Overlays a short list of pending writes on an inner store. Lookups try the list first and fall
 * through to the store, while changes rewrite the key's entry or append one, so a key is pending
 * at most once. Commit hands the live part of the list over and empties it.
 */
#include "platform/base/batched_store.h"

#include <algorithm>

namespace bf {

const KvWrite* BatchedKeyValueStore::Pending(std::string_view key) const {
  // A frame writes a handful of keys: a scan beats any index.
  for (size_t i = 0; i < count_; ++i)
    if (pending_[i].key == key) return &pending_[i];
  return nullptr;
}

std::optional<KvValue> BatchedKeyValueStore::Get(std::string_view key) const {
  // A pending deletion holds nullopt, so it hides the value still in the inner store.
  if (const KvWrite* w = Pending(key)) return w->value;
  return inner_->Get(key);
}

void BatchedKeyValueStore::Put(std::string_view key, std::optional<KvValue> value) {
  if (KvWrite* w = const_cast<KvWrite*>(Pending(key))) {
    w->value = std::move(value);
    return;
  }
  // Slots past count_ are left from earlier commits, so the list grows only when none is free.
  if (count_ == pending_.size()) pending_.emplace_back();
  KvWrite& w = pending_[count_++];
  w.key.assign(key.data(), key.size());
  w.value = std::move(value);
}

void BatchedKeyValueStore::Set(std::string_view key, KvValue value) {
  const std::optional<KvValue> now = Get(key);
  if (now && *now == value) return;
  Put(key, std::move(value));
}

void BatchedKeyValueStore::DeleteKey(std::string_view key) {
  if (!HasKey(key)) return;
  Put(key, std::nullopt);
}

void BatchedKeyValueStore::DeleteAll() {
  count_ = 0;
  inner_->DeleteAll();
}

std::vector<std::string> BatchedKeyValueStore::Keys() const {
  std::vector<std::string> keys = inner_->Keys();
  for (size_t i = 0; i < count_; ++i) {
    const KvWrite& w = pending_[i];
    // The binary search needs the inner store's keys sorted; inserting at the found position keeps
    // them so.
    auto at = std::lower_bound(keys.begin(), keys.end(), w.key);
    const bool listed = at != keys.end() && *at == w.key;
    if (w.value && !listed) keys.insert(at, w.key);
    if (!w.value && listed) keys.erase(at);
  }
  return keys;
}

void BatchedKeyValueStore::Apply(std::span<const KvWrite> writes) {
  for (const KvWrite& w : writes) {
    if (w.value) {
      Set(w.key, *w.value);
    } else {
      DeleteKey(w.key);
    }
  }
}

void BatchedKeyValueStore::Commit() {
  if (count_ == 0) return;
  inner_->Apply(std::span<const KvWrite>(pending_.data(), count_));
  // Cleared only after Apply returns, so an exception there leaves the writes pending.
  count_ = 0;
  ++commits_;
}

}  // namespace bf
