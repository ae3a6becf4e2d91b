#pragma once
// SNSRequestServiceResponseMockPlugin: answers the URLs of the mock configuration at once instead
// of sending them (the send then reports not sent). Inert unless an app attaches it.

#include "SNSLib/Request/SNSRequestServicePlugin.h"

class SNSRequestServiceResponseMockPlugin : public SNSRequestServicePlugin {
 public:
  std::optional<bool> serviceShouldSendWithItem(SNSRequestService& service,
                                                const std::shared_ptr<SNSRequestItem>& item) override;
};
