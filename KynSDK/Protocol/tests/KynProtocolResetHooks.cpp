// The packet layer's process-wide hooks start every test unset.

#include "KynSDK/Protocol/KynLoginKeys.h"
#include "KynSDK/Protocol/RequestUtil.h"
#include "KynSDK/Protocol/SessionLog.h"
#include "platform/testing/TestSupport.h"

namespace {
const bool kKynProtocolResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    KynLoginKeys::setProvider(nullptr);
    SessionLog::setReporter(nullptr);
    RequestUtil::noteRefusedTicket({});
  });
  return true;
}();
}  // namespace
