#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"

#include <mutex>

namespace {
std::mutex gOrvoPlatformFactsMutex;
std::shared_ptr<OrvoPlatformFacts> gCurrent;
}  // namespace

std::shared_ptr<OrvoPlatformFacts> OrvoPlatformFacts::current() {
  std::lock_guard lock(gOrvoPlatformFactsMutex);
  return gCurrent;
}

void OrvoPlatformFacts::setCurrent(std::shared_ptr<OrvoPlatformFacts> facts) {
  std::lock_guard lock(gOrvoPlatformFactsMutex);
  gCurrent = std::move(facts);
}
