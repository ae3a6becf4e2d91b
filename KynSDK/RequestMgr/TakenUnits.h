#pragma once
// The sealed units taken, by digest, the latest kRemembered of them, in this process and in the
// app's earlier runs. A sealed unit carries a random salt under the key, so the server never sends
// the same bytes twice: bytes seen already are a unit written again (on the path, or recorded
// earlier, in this run or an earlier one under the account's key kept across runs, and put behind
// another head under the same key).
//
// The memory is kept in the library folder too, as a ring: a head (the number of digests ever
// written, 8 bytes little-endian) and kRemembered slots of kDigestLength bytes, digest n in slot
// n % kRemembered. Each take writes one slot and the head, under a lock on the file, and first
// reads the slots other processes of the app wrote since (at most kRemembered), so a process reads
// the whole ring once, at its first take. Without the file (it cannot be opened) the memory is this
// process's alone.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/foundation/Data.h"

class TakenUnits {
 public:
  static constexpr size_t kRemembered = 4096;
  static constexpr size_t kDigestLength = 32;
  static constexpr size_t kHeadLength = 8;

  // The process's memory.
  static TakenUnits& shared();
  // The stored memory of the current library folder.
  static std::string storePath();

  TakenUnits() = default;
  ~TakenUnits();
  TakenUnits(const TakenUnits&) = delete;
  TakenUnits& operator=(const TakenUnits&) = delete;

  // YES the first time: the unit is remembered as taken. Thread-safe.
  bool takeOnce(platform::ByteView sealed);

 private:
  void remember(std::string key);
  // The store of the current library folder, opened once (again when the folder changes).
  void openStore();
  // Reads what was written to the store since this memory last read or wrote it; the number of
  // digests ever written (0 for a store that is none).
  uint64_t readOthers();

  std::mutex mutex_;
  std::unordered_set<std::string> seen_;
  std::deque<std::string> order_;
  std::string path_;
  int fd_ = -1;
  // The number of the store's digests this memory has read or written.
  uint64_t known_ = 0;
};
