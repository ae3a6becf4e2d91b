/*
 * Accepts each sealed unit once, by its SHA-256 digest, across threads through a mutex and across
 * processes through a file ring locked with flock. takeOnce opens the store lazily and first
 * merges the digests other processes added. It then checks the digest and, if it is new, writes it
 * to the next slot and advances the head.
 */
#include "KynSDK/RequestMgr/TakenUnits.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/Sandbox.h"

TakenUnits& TakenUnits::shared() {
  // Never destroyed: units may still be taken while the process exits.
  static TakenUnits* units = new TakenUnits();
  return *units;
}

std::string TakenUnits::storePath() {
  return platform::Sandbox::libraryPath() + "/kyn_taken_units";
}

TakenUnits::~TakenUnits() {
  if (fd_ >= 0) ::close(fd_);
}

bool TakenUnits::takeOnce(platform::ByteView sealed) {
  const platform::Data digest = platform::Digest::sha256(sealed);
  std::string key(digest.begin(), digest.end());
  std::lock_guard lock(mutex_);
  openStore();
  if (fd_ < 0) {
    // Without a store, the in-memory set alone decides, and it holds up to kRemembered digests.
    if (seen_.count(key)) return false;
    remember(std::move(key));
    return true;
  }
  // A signal that interrupts the wait only restarts it.
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
  const uint64_t written = readOthers();
  const bool first = seen_.count(key) == 0;
  if (first) {
    // Example: with written = 4097 the digest goes to slot 1, at byte 8 + 1*32 = 40, and the head
    // becomes 4098 in little-endian.
    const auto slot = static_cast<off_t>(kHeadLength + (written % kRemembered) * kDigestLength);
    uint8_t head[kHeadLength];
    for (size_t i = 0; i < kHeadLength; ++i) head[i] = static_cast<uint8_t>((written + 1) >> (8 * i));
    if (::pwrite(fd_, key.data(), kDigestLength, slot) == static_cast<ssize_t>(kDigestLength) &&
        ::pwrite(fd_, head, kHeadLength, 0) == static_cast<ssize_t>(kHeadLength)) {
      // known_ advances only when both writes went through; the digest is remembered in memory
      // either way.
      known_ = written + 1;
    }
    remember(std::move(key));
  }
  ::flock(fd_, LOCK_UN);
  return first;
}

void TakenUnits::remember(std::string key) {
  if (!seen_.insert(key).second) return;
  order_.push_back(std::move(key));
  // Evicting the oldest digest keeps memory at the ring's size.
  if (order_.size() > kRemembered) {
    seen_.erase(order_.front());
    order_.pop_front();
  }
}

void TakenUnits::openStore() {
  const std::string path = storePath();
  if (path == path_) return;
  if (fd_ >= 0) ::close(fd_);
  path_ = path;
  // A new path means a new file, so known_ restarts at 0 and the next read takes in that file's
  // whole ring.
  known_ = 0;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) KYN_LOG(0, "taken units not stored: {} cannot be opened", path);
}

uint64_t TakenUnits::readOthers() {
  uint8_t head[kHeadLength] = {};
  uint64_t written = 0;
  if (::pread(fd_, head, kHeadLength, 0) == static_cast<ssize_t>(kHeadLength)) {
    for (size_t i = 0; i < kHeadLength; ++i) written |= static_cast<uint64_t>(head[i]) << (8 * i);
  }
  // A head past any count a store reaches is no store's: it starts again.
  if (written > (uint64_t{1} << 48)) written = 0;
  // A head below what was already read means the file was reset, so reading starts over.
  if (written < known_) known_ = 0;
  // Only the latest kRemembered digests are still in the ring. Example: with written = 5000 and
  // known_ = 0, slots for n = 904 to 4999 are read.
  const uint64_t from = std::max(known_, written > kRemembered ? written - kRemembered : 0);
  for (uint64_t n = from; n < written; ++n) {
    char slot[kDigestLength];
    const auto at = static_cast<off_t>(kHeadLength + (n % kRemembered) * kDigestLength);
    if (::pread(fd_, slot, kDigestLength, at) != static_cast<ssize_t>(kDigestLength)) continue;
    remember(std::string(slot, kDigestLength));
  }
  known_ = written;
  return written;
}
