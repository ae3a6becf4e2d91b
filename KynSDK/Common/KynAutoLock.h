#pragma once
// KynAutoLock: holds one lock for a scope. Locks the given lock (when there is one) on
// construction and unlocks it on destruction, also when the scope is left early.
//   KynAutoLock guard(&tableLock_);

template <typename Lockable>
class KynAutoLock {
 public:
  explicit KynAutoLock(Lockable* lock) : lock_(lock) {
    if (lock_) lock_->lock();
  }
  ~KynAutoLock() {
    if (lock_) lock_->unlock();
  }
  KynAutoLock(const KynAutoLock&) = delete;
  KynAutoLock& operator=(const KynAutoLock&) = delete;

 private:
  Lockable* lock_;
};
