#include "KynSDK/extern/OrvoSDK/Util/OrvoSealedOnce.h"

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

// Reads the stored digests (oldest first), at most kRemembered of them; a store of another size
// than whole digests, or beyond the bound, is not read.
void load(Memory& memory, const std::string& path) {
  memory = Memory{};
  memory.path = path;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return;
  if (size > OrvoSealedOnce::kRemembered * OrvoSealedOnce::kDigestLength || size % OrvoSealedOnce::kDigestLength != 0) {
    ORVO_LOG(1, "sealed-answer memory of {} bytes not read", static_cast<uint64_t>(size));
    return;
  }
  auto bytes = platform::FileManager::contentsAtPath(path);
  if (!bytes || bytes->size() != size) return;
  for (size_t at = 0; at < bytes->size(); at += OrvoSealedOnce::kDigestLength) {
    std::string key(bytes->begin() + static_cast<std::ptrdiff_t>(at),
                    bytes->begin() + static_cast<std::ptrdiff_t>(at + OrvoSealedOnce::kDigestLength));
    if (memory.seen.insert(key).second) memory.order.push_back(std::move(key));
  }
}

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
  if (memory.path != path) load(memory, path);
  if (!memory.seen.insert(key).second) return false;
  memory.order.push_back(std::move(key));
  if (memory.order.size() > kRemembered) {
    memory.seen.erase(memory.order.front());
    memory.order.pop_front();
  }
  store(memory);
  return true;
}

void OrvoSealedOnce::forgetInMemoryForTesting() {
  std::lock_guard lock(gMutex);
  gMemories[0] = Memory{};
  gMemories[1] = Memory{};
}
