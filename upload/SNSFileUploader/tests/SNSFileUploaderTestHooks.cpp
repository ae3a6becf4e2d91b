// Every test starts with fresh uploader, login, network service and upload singletons over its
// own sandbox.
#include "KynSDK/Common/tests/KynResetForTesting.h"
#include "SNSLib/Foundation/THSetArgDebug.h"
#include "SNSLib/Login/SNSLoginService.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Application.h"
#include "upload/KSUploadModule2/Config/KSUploadConfigManager.h"
#include "upload/KSUploadModule2/IP/KSUpIpMgr.h"
#include "upload/KSUploadModule2/KSUploadManager.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"

namespace {
// The lambda runs once during static initialization, so the reset hook is registered before any
// test runs. The bool only exists to force that call and is never read.
const bool fileUploaderTestHooksRegistered = [] {
  platform::testing::addResetHook([] {
    SNSFileUploader::resetForTesting();
    SNSLoginService::resetForTesting();
    THSetArgDebug::resetForTesting();
    platform::Application::resetForTesting();
    KSUploadManager::resetForTesting();
    KSUploadRequest::resetSharedQueueForTesting();
    // The IP manager is torn down through its exit call, not through a resetForTesting.
    KSUpIpMgr::exit();
    KSUploadConfigManager::resetForTesting();

    // Runs last, after every singleton above has been reset.
    kyntest::resetServiceForApp();
  });
  return true;
}();
}  // namespace
