#include "KynSDK/extern/OrvoSDK/Util/OrvoSealedOnce.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/foundation/Digest.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"

namespace {

struct Memory {
  std::string path;  // the store it was read from (empty: not read yet)
  std::set<std::string> seen;
  std::deque<std::string> order;
};

std::mutex gMutex;
// Never destroyed: answers may still be read while the process exits.
Memory* const gMemories = new Memory[2];

// Reads the stored digests (oldest first), at most kRemembered of them.
void load(Memory& memory, const std::string& path) {
  memory = Memory{};
  memory.path = path;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return;
  if (size > OrvoSealedOnce::kRemembered * OrvoSealedOnce::kDigestLength) {
    ORVO_LOG(1, "sealed-answer memory of {} bytes not read", static_cast<uint64_t>(size));
    return;
  }
  auto bytes = platform::FileManager::contentsAtPath(path);
  if (!bytes) return;
  auto digests = OrvoSealedOnce::digestsOfStore(*bytes);
  if (!digests) {
    ORVO_LOG(1, "sealed-answer memory of {} bytes not read", static_cast<uint64_t>(bytes->size()));
    return;
  }
  for (auto& key : *digests) {
    if (memory.seen.insert(key).second) memory.order.push_back(std::move(key));
  }
}

// Another process of the app (one library folder) may have stored what it took since this one
// read the store: the stored memory is read again, and what only this process holds (a store that
// failed, or was replaced by another process's) is kept after it, the latest kRemembered in all.
void refresh(Memory& memory, const std::string& path) {
  Memory held = std::move(memory);
  load(memory, path);
  if (held.path != path) return;
  for (auto& key : held.order) {
    if (memory.seen.insert(key).second) memory.order.push_back(std::move(key));
  }
  while (memory.order.size() > OrvoSealedOnce::kRemembered) {
    memory.seen.erase(memory.order.front());
    memory.order.pop_front();
  }
}

// Holds the store's lock file while the process reads and writes it (a process that cannot take
// it goes on alone: the memory is then this process's only).
class StoreLock {
 public:
  explicit StoreLock(const std::string& path) {
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

void store(const Memory& memory) {
  platform::Data bytes;
  bytes.reserve(memory.order.size() * OrvoSealedOnce::kDigestLength);
  for (const auto& key : memory.order) bytes.insert(bytes.end(), key.begin(), key.end());
  std::string error;
  if (!platform::FileManager::writeAtomically(memory.path, bytes, &error)) {
    ORVO_LOG(1, "sealed-answer memory not stored: {}", error);
  }
}

}  // namespace

std::string OrvoSealedOnce::storePath(Kind kind) {
  return platform::Sandbox::libraryPath() +
         (kind == Kind::TicketList ? "/orvo_taken_ticket_lists" : "/orvo_taken_transfer_payloads");
}

bool OrvoSealedOnce::take(Kind kind, platform::ByteView sealed) {
  const platform::Data digest = platform::Digest::sha256(sealed);
  std::string key(digest.begin(), digest.end());
  const std::string path = storePath(kind);
  std::lock_guard lock(gMutex);
  Memory& memory = gMemories[kind == Kind::TicketList ? 0 : 1];
  StoreLock storeLock(path);
  refresh(memory, path);
  if (!memory.seen.insert(key).second) return false;
  memory.order.push_back(std::move(key));
  if (memory.order.size() > kRemembered) {
    memory.seen.erase(memory.order.front());
    memory.order.pop_front();
  }
  store(memory);
  return true;
}

std::optional<std::vector<std::string>> OrvoSealedOnce::digestsOfStore(platform::ByteView bytes) {
  if (bytes.size() > kRemembered * kDigestLength || bytes.size() % kDigestLength != 0) return std::nullopt;
  std::vector<std::string> digests;
  digests.reserve(bytes.size() / kDigestLength);
  for (size_t at = 0; at < bytes.size(); at += kDigestLength) {
    digests.emplace_back(reinterpret_cast<const char*>(bytes.data()) + at, kDigestLength);
  }
  return digests;
}

void OrvoSealedOnce::forgetInMemoryForTesting() {
  std::lock_guard lock(gMutex);
  gMemories[0] = Memory{};
  gMemories[1] = Memory{};
}
