#pragma once
// SNSCGIReturnCodeReportPlugin: after each delivered answer, reports the CGI's result code and
// duration when the CGI has a report code (SNSReturnCodeUtil). Inert unless an app attaches it.

#include "SNSLib/Request/SNSRequestServicePlugin.h"

class SNSCGIReturnCodeReportPlugin : public SNSRequestServicePlugin {
 public:
  void serviceDidCompleteWithProtocol(SNSRequestService& service, const std::shared_ptr<SNSResponseProtocol>& response,
                                      const std::shared_ptr<SNSRequestItem>& item) override;
};
