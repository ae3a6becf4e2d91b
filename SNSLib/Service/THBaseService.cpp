/*
 * Builds CGI URLs, keeps the process-wide server-time offset in step with fresh answers, and turns
 * a request framework answer into a THBaseServiceResponse. correctServerTimeWithResponseProtocal
 * stores the gap between the answer's "ts" and the local clock in THDateUtil, and
 * THDateUtil::serverDate and serverTimestamp add that gap to the local clock.
 * responseWithResponseProtocol reads "code" and "message" from a successful answer's JSON, and
 * copies the framework's error code and text for a failed one.
 */
#include "SNSLib/Service/THBaseService.h"

#include <cmath>

#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/THDateUtil.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Log.h"

std::string THBaseService::cgiPathWithCgiName(const std::string& cgiName) {
  return std::string("http://") + kCgiHost + "/v2/cgi-bin/" + cgiName;
}

void THBaseService::correctServerTimeWithResponseProtocal(SNSResponseProtocol& response) {
  // A cached answer carries an old "ts", so using it would put the offset off by the age of the
  // cache.
  if (response.readFromCache()) return;
  const platform::Value json = response.jsonData();
  if (!json.isDictionary()) return;
  const platform::Value& ts = json["ts"];
  if (!ts.isNumber()) return;
  // 64-bit throughout: a server time past 2038 or far off the device's clock does not wrap.
  const int64_t serverSeconds = ts.int64Value();
  // A zero "ts" is treated as no server time.
  if (serverSeconds == 0) return;
  // The local time is floored to whole seconds so the offset is whole too: a server ts of 1000
  // against a local 940.7 gives 940, so the offset is +60.
  const int64_t now = static_cast<int64_t>(std::floor(platform::Date::now().timeIntervalSince1970()));
  const int64_t offset = serverSeconds - now;
  TWYN_LOG_INFO("offset: {}", offset);
  THDateUtil::setTimeintervalOffset(static_cast<double>(offset));
}

static_assert(THBaseServiceResponse::kCancelledCode == SNSResponseProtocol::kCancelledCode,
              "a service reply keeps the request framework's cancellation code");

std::shared_ptr<THBaseServiceResponse> THBaseService::responseWithResponseProtocol(
    SNSResponseProtocol& response) const {
  auto reply = std::make_shared<THBaseServiceResponse>();
  // On failure sourceData stays empty and the framework's own code passes through, so a cancelled
  // request gives -999 and cancelled() is true.
  if (response.isSuccess()) {
    reply->setSourceData(response.jsonData());
  } else {
    reply->setCode(response.errorCode());
    reply->setMessage(response.errorMessage());
  }
  return reply;
}
