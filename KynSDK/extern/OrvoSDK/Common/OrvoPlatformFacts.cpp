/*
 * Keeps the one installed OrvoPlatformFacts behind a mutex. setCurrent replaces it, possibly with
 * null. current returns a shared copy, which stays alive even if it is replaced meanwhile.
 */
#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"

#include <mutex>

#include "platform/foundation/Immortal.h"

namespace {
std::mutex gOrvoPlatformFactsMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<OrvoPlatformFacts>> gCurrentHolder;
constinit std::shared_ptr<OrvoPlatformFacts>& gCurrent = *gCurrentHolder;
}  // namespace

std::shared_ptr<OrvoPlatformFacts> OrvoPlatformFacts::current() {
  std::lock_guard lock(gOrvoPlatformFactsMutex);
  return gCurrent;
}

void OrvoPlatformFacts::setCurrent(std::shared_ptr<OrvoPlatformFacts> facts) {
  std::lock_guard lock(gOrvoPlatformFactsMutex);
  gCurrent = std::move(facts);
}
