/*
 * Keeps secure items in memory, failing reads, writes or removals on demand. Every member takes
 * the one mutex, so a test may flip the failure switches from another thread while calls run.
 */
#include "platform/foundation/FailingSecureItemStore.h"

namespace platform {

SecureItemStore::ReadResult FailingSecureItemStore::read(const std::string& identifier) {
  std::lock_guard lock(mutex_);
  // Counted before the failure check, so a failed read still counts as an attempt.
  ++reads_;
  if (failsReads_) return {Status::Failed, {}};
  auto it = items_.find(identifier);
  if (it == items_.end()) return {Status::NotFound, {}};
  return {Status::Ok, it->second};
}

SecureItemStore::Status FailingSecureItemStore::write(const std::string& identifier, const SecureItem& item) {
  std::lock_guard lock(mutex_);
  ++writes_;
  if (refusesWrites_) return Status::Failed;
  // A write replaces any item already stored under the identifier.
  items_[identifier] = item;
  return Status::Ok;
}

SecureItemStore::Status FailingSecureItemStore::remove(const std::string& identifier) {
  std::lock_guard lock(mutex_);
  // Removals are not counted. Removing an identifier that is absent still reports Ok.
  if (failsRemoves_) return Status::Failed;
  items_.erase(identifier);
  return Status::Ok;
}

void FailingSecureItemStore::setRefusesWrites(bool refuses) {
  std::lock_guard lock(mutex_);
  refusesWrites_ = refuses;
}

void FailingSecureItemStore::setFailsReads(bool fails) {
  std::lock_guard lock(mutex_);
  failsReads_ = fails;
}

void FailingSecureItemStore::setFailsRemoves(bool fails) {
  std::lock_guard lock(mutex_);
  failsRemoves_ = fails;
}

size_t FailingSecureItemStore::writeAttempts() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

size_t FailingSecureItemStore::readAttempts() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace platform
