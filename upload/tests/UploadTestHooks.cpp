// Every test starts with fresh upload singletons over its own sandbox.
#include "platform/testing/TestSupport.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/IP/KSUpIpMgr.h"
#include "upload/KSUploadModule2/KSUploadManager.h"

namespace {
const bool uploadTestHooksRegistered = [] {
  platform::testing::addResetHook([] {
    KSUploadManager::resetForTesting();
    KSUploadRequest::resetSharedQueueForTesting();
    KSUpIpMgr::exit();
    KSUploadConfigManager::resetForTesting();
  });
  return true;
}();
}  // namespace
