/*
 * A request-service plugin. After an answer is delivered, it looks up the CGI's report flag from
 * the request URL. When the flag is non-zero and the JSON answer has a numeric "code", it sends
 * the flag, the response's time and that code to the shared reportor.
 */
#include "SNSLib/Request/Plugin/SNSCGIReturnCodeReportPlugin.h"

#include "SNSLib/Request/Plugin/SLCGIReturnReportor.h"
#include "SNSLib/Request/SNSLoader.h"
#include "SNSLib/Request/SNSRequestItem.h"
#include "SNSLib/Request/SNSRequestProtocol.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/SNSReturnCodeUtil.h"

void SNSCGIReturnCodeReportPlugin::serviceDidCompleteWithProtocol(SNSRequestService&,
                                                                  const std::shared_ptr<SNSResponseProtocol>& response,
                                                                  const std::shared_ptr<SNSRequestItem>& item) {
  // Any missing piece (item, response, request or URL) skips the report without a sound.
  if (!item || !response) return;
  auto request = item->requestProtocol();
  if (!request || !request->url()) return;
  const int32_t flag = SNSReturnCodeUtil::reportCodeWithCGIPath(*request->url());
  if (flag == 0) return;
  const platform::Value json = response->jsonData();
  // A non-dictionary answer, or a "code" that is absent or not a number, reports nothing.
  if (!json.isDictionary() || !json["code"].isNumber()) return;
  SLCGIReturnReportor::sharedReportor()->reportWithCGIFlag(flag, response->time(), json["code"].intValue());
}
