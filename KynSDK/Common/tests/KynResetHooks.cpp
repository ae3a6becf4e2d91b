// Every test of the network service starts with its process-wide state at the defaults.

#include "KynSDK/Configuration/CacheTable.h"
#include "KynSDK/Configuration/DataStore.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/testing/TestSupport.h"

namespace {
const bool kRegistered = [] {
  platform::testing::addResetHook([] {
    KynLogger::resetForTesting();
    KynLogger::setConsoleEchoEnabled(false);
    DataStore::resetForTesting();
    DataStore::setCurrentUinProvider(nullptr);
    CacheTable::resetForTesting();
  });
  return true;
}();
}  // namespace
