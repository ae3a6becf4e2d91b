// Every chat test starts without the shell's, the request framework's and the chat's singletons
// and with no server-time offset.

#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/parser/THPictureBounds.h"
#include "app/chat/service/THMessageSendService.h"
#include "app/photos/portrait/THUserPortraitManager.h"
#include "app/shell/tests/ShellResetHooks.cpp"
#include "upload/SNSFileUploader/SNSFileUploader.h"

namespace {
const bool kChatResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    THMessageDataBase::resetForTesting();
    THMessageSendService::resetForTesting();
    SNSFileUploader::resetForTesting();
    SLResourceManager::resetForTesting();
    THDateUtil::resetForTesting();
    THUserPortraitManager::resetForTesting();
    THPictureBounds::clearCache();
  });
  return true;
}();
}  // namespace
