// Every test starts without the shell's and the anniversary feature's singletons, with the device
// zone back to the host's and no server-time offset.

#include "app/shell/tests/ShellResetHooks.cpp"

#include "SNSLib/Calendar/SLLunarCalendarUtil.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/anniversary/model/THAnniversaryDataBase.h"
#include "app/anniversary/service/THAnniversaryService.h"
#include "platform/foundation/Calendar.h"
#include "upload/SNSFileUploader/SNSFileUploader.h"

namespace {
const bool kAnniversaryResetHooksRegistered = [] {
  platform::testing::addResetHook([] {
    THAnniversaryDataBase::resetForTesting();
    THAnniversaryService::resetForTesting();
    SNSFileUploader::resetForTesting();
    THDateUtil::resetForTesting();
    platform::Calendar::resetDefaults();
  });
  return true;
}();
}  // namespace
