// Every love-record test starts without the shell's, the request framework's and the love
// records' singletons and with no server-time offset.

#include "SNSLib/Resource/SLResourceManager.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/loverecords/cells/THLoveRecordCell.h"
#include "app/loverecords/model/THLoveRecordDataBase.h"
#include "app/loverecords/push/THLoveRecordsUpdater.h"
#include "app/loverecords/service/THLoveCommentsService.h"
#include "app/loverecords/service/THLoveRecordService.h"
#include "app/loverecords/service/THRecordImageEditService.h"
#include "app/loverecords/submit/THLoveRecordsSubmit.h"
#include "app/shell/tests/ShellResetHooks.cpp"
#include "upload/SNSFileUploader/SNSFileUploader.h"

namespace {
// The lambda runs once during static initialization; the bool exists only to force that call when
// the file is linked in.
const bool kLoveRecordsResetHooksRegistered = [] {
  // The hook clears each listed singleton, so state from one test never reaches the next.
  platform::testing::addResetHook([] {
    THLoveRecordDataBase::resetForTesting();
    THLoveRecordService::resetForTesting();
    THLoveCommentsService::resetForTesting();
    THLoveRecordsUpdater::resetForTesting();
    THRecordImageEditService::resetForTesting();
    THLoveRecordsSubmit::resetForTesting();
    SNSFileUploader::resetForTesting();
    SLResourceManager::resetForTesting();
    THDateUtil::resetForTesting();
    // Cached cell heights would otherwise carry over to later tests.
    THLoveRecordCell::clearHeightCache();
  });
  return true;
}();
}  // namespace
