#include "common/store_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bf {

JournaledStore::~JournaledStore() {
  if (fd_ >= 0) close(fd_);
}

bool JournaledStore::Open(const std::string& path, std::string& error) {
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = "cannot write the store journal " + path + ": " + std::strerror(errno);
    return false;
  }
  buf_ = "base\n" + inner_->Describe() + "end\n";
  if (write(fd_, buf_.data(), buf_.size()) < 0) {
    error = "cannot write the store journal " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void JournaledStore::Record(const char* head, std::span<const KvWrite> writes) {
  if (fd_ < 0) return;
  buf_ = head;
  buf_ += ' ';
  buf_ += std::to_string(++commits_);
  buf_ += '\n';
  for (const KvWrite& w : writes) {
    if (w.value) {
      buf_ += DescribeEntry(w.key, *w.value);
    } else {
      buf_ += w.key;
      buf_ += ": deleted";
    }
    buf_ += '\n';
  }
  buf_ += "end\n";
  // One call per record: a kill leaves whole records, and at worst a torn last one the reader drops.
  // The journal is a test's witness; a failed write must not stop the game, so it is not checked.
  [[maybe_unused]] const ssize_t n = write(fd_, buf_.data(), buf_.size());
}

void JournaledStore::Set(std::string_view key, KvValue value) {
  if (fd_ >= 0) {
    const KvWrite w{std::string(key), value};
    Record("commit", std::span<const KvWrite>(&w, 1));
  }
  inner_->Set(key, std::move(value));
}

void JournaledStore::DeleteKey(std::string_view key) {
  if (fd_ >= 0) {
    const KvWrite w{std::string(key), std::nullopt};
    Record("commit", std::span<const KvWrite>(&w, 1));
  }
  inner_->DeleteKey(key);
}

void JournaledStore::DeleteAll() {
  Record("clear", {});
  inner_->DeleteAll();
}

void JournaledStore::Apply(std::span<const KvWrite> writes) {
  if (writes.empty()) return;
  Record("commit", writes);
  inner_->Apply(writes);
}

}  // namespace bf
