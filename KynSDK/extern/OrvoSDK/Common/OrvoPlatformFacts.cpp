#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::shared_ptr<OrvoPlatformFacts> gCurrent;
}  // namespace

std::shared_ptr<OrvoPlatformFacts> OrvoPlatformFacts::current() {
  std::lock_guard lock(gMutex);
  return gCurrent;
}

void OrvoPlatformFacts::setCurrent(std::shared_ptr<OrvoPlatformFacts> facts) {
  std::lock_guard lock(gMutex);
  gCurrent = std::move(facts);
}
