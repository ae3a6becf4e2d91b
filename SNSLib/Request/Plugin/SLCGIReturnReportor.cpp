/*
 * Keeps one shared reportor and a process-wide report URL guarded by a mutex. Each CGI result
 * becomes a GET through the shared HTTP request manager, with the reportor as the delegate, so the
 * reply comes back here and is only logged.
 */
#include "SNSLib/Request/Plugin/SLCGIReturnReportor.h"

#include <mutex>

#include "SNSLib/Request/SNSHttpRequestManager.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex gMutex;
// Starts as kDefaultReportURL until setReportURL replaces it; resetForTesting puts the default
// back.
std::string& url() {
  static std::string u = SLCGIReturnReportor::kDefaultReportURL;
  return u;
}
std::shared_ptr<SLCGIReturnReportor>& returnReportorInstance() {
  static std::shared_ptr<SLCGIReturnReportor> s;
  return s;
}
}  // namespace

// Created on the first call and kept until resetForTesting.
std::shared_ptr<SLCGIReturnReportor> SLCGIReturnReportor::sharedReportor() {
  if (!returnReportorInstance()) returnReportorInstance() = std::make_shared<SLCGIReturnReportor>();
  return returnReportorInstance();
}

void SLCGIReturnReportor::resetForTesting() {
  returnReportorInstance().reset();
  std::lock_guard lock(gMutex);
  url() = kDefaultReportURL;
}

void SLCGIReturnReportor::setReportURL(std::string u) {
  std::lock_guard lock(gMutex);
  url() = std::move(u);
}

std::string SLCGIReturnReportor::reportURL() {
  std::lock_guard lock(gMutex);
  return url();
}

void SLCGIReturnReportor::reportWithCGIFlag(int32_t flag, double costTime, int32_t returnCode) {
  platform::Value params = platform::Value::emptyDictionary();
  params.set("flag1", std::to_string(flag));
  // flag2 is "1" for a zero return code and "2" for any other; flag3 carries the code itself.
  params.set("flag2", returnCode != 0 ? "2" : "1");
  params.set("flag3", std::to_string(returnCode));
  // costTime times 1000, truncated toward zero: 0.2345 gives "234".
  params.set("2", std::to_string(static_cast<int64_t>(costTime * 1000)));
  params.set("1", "1");
  // The URL is read under the lock at send time. shared_from_this needs the reportor to be owned
  // by a shared_ptr, as the shared instance is.
  SNSHttpRequestManager::sharedRequestManager()->requestURL(reportURL(), "GET", params, std::nullopt,
                                                            shared_from_this());
}

void SLCGIReturnReportor::loaderDidCompletedWithData(SNSLoader&, const platform::Data& data) {
  TWYN_LOG_INFO("OZ REPORT COMPLETE: {}", platform::stringFromData(data));
}

// Failures are dropped with no retry.
void SLCGIReturnReportor::loaderDidError(SNSLoader&) {}
