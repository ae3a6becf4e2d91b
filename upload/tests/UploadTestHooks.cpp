// Every test starts with fresh upload singletons over its own sandbox.
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/IP/KSUpIpMgr.h"

namespace {
const bool registered = [] {
  platform::testing::addResetHook([] {
    KSUpIpMgr::exit();
    KSUploadConfigManager::resetForTesting();
  });
  return true;
}();
}  // namespace
