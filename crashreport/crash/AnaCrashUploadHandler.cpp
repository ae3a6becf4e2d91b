/*
 * Turns the server's reply to a crash upload into local effects. A missing reply is ignored, and a
 * non-zero result reaches the delegate as a failure. A success first hands the reply to the
 * strategy handler, then settles the sent records, raises the upload counters and tells the
 * delegate.
 */
#include "crashreport/crash/AnaCrashUploadHandler.h"

#include "crashreport/crash/CrashHandler.h"
#include "crashreport/crash/CrashReporter.h"
#include "crashreport/crash/NSExceptionUploadPackage.h"
#include "crashreport/strategy/AnaCrashStrategyHandler.h"
#include "platform/foundation/Log.h"

void AnaCrashUploadHandler::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  // A missing reply ends here without any delegate call.
  if (!response) return;
  auto reporter = CrashReporter::sharedInstance();
  auto delegate = reporter->delegate();
  if (response->result != 0) {
    if (delegate) delegate->onUploadCrashFail("unknown err");
    return;
  }
  AnaCrashStrategyHandler::processStrategy(response);
  auto order = request();
  auto package = order && order->requestPackage
                     ? std::dynamic_pointer_cast<NSExceptionUploadPackage>(order->requestPackage->sBuffer)
                     : nullptr;
  // Records and counters are settled only when the request's buffer is a crash upload package; the
  // delegate still hears success otherwise.
  if (package) {
    auto handler = CrashHandler::sharedInstance();
    std::vector<std::shared_ptr<NSExpUpload>> records =
        package->list.value_or(std::vector<std::shared_ptr<NSExpUpload>>{});
    if (!reporter->isCleanBeforeUpload()) handler->doUploadPostProcess(records);
    int32_t uploaded = 0;
    // Records may already be at count 1 from the post-processing above, so an unsent record adds
    // 1. A count of 3 adds 2, and a count of 0 adds 0.
    for (const auto& record : records) uploaded += record->count > 1 ? record->count - 1 : record->count;
    handler->addToCounter(CrashHandler::Counter::UploadCount, uploaded);
    handler->addToCounter(CrashHandler::Counter::UploadSucessTimes, 1);
  }
  if (delegate) delegate->onUploadCrashSuccess();
}

void AnaCrashUploadHandler::failWithResponse(const std::optional<AnalyticsError>& error) {
  if (error) {
    TWYN_LOG_ERROR("ERROR: AnaCrashUploadHandler failed with eror {}", error->description);
  } else {
    TWYN_LOG_ERROR("ERROR: AnaCrashUploadHandler failed with unkown eror");
  }
  if (auto delegate = CrashReporter::sharedInstance()->delegate()) delegate->onUploadCrashFail("unknown err");
}
