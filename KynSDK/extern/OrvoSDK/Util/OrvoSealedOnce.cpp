#include "KynSDK/extern/OrvoSDK/Util/OrvoSealedOnce.h"

#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "platform/foundation/Digest.h"

namespace {

struct Memory {
  std::set<std::string> seen;
  std::deque<std::string> order;
};

}  // namespace

bool OrvoSealedOnce::take(Kind kind, platform::ByteView sealed) {
  static std::mutex mutex;
  // Never destroyed: answers may still be read while the process exits.
  static Memory* memories = new Memory[2];
  const platform::Data digest = platform::Digest::sha256(sealed);
  std::string key(digest.begin(), digest.end());
  std::lock_guard lock(mutex);
  Memory& memory = memories[kind == Kind::TicketList ? 0 : 1];
  if (!memory.seen.insert(key).second) return false;
  memory.order.push_back(std::move(key));
  if (memory.order.size() > kRemembered) {
    memory.seen.erase(memory.order.front());
    memory.order.pop_front();
  }
  return true;
}
