#pragma once
// THServiceRequest: one CGI request of a settings service, carrying its own completion to the
// reply of this request alone (the request framework keeps it until the reply is delivered). Two
// requests of one service in flight at once therefore each answer their own caller.
//
// The reply handling every settings service shares: the server-time correction, then a reply
// object whose code comes from the answer ("code"/"message") or is -404 when the request failed;
// the service's parser runs only on a reply with code 0. A reply that comes after the account,
// couple or store that asked changed is answered with THBaseServiceResponse::kCancelledCode and not
// parsed.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/Value.h"

class THServiceRequest : public SNSRequestServiceDelegate {
 public:
  static constexpr int32_t kRequestFailedCode = -404;

  // Called once with the reply; `parse` fills the reply's model from the answer's JSON.
  using Parse = std::function<void(THBaseServiceResponse& response, const platform::Value& json)>;
  using Finish = std::function<void(const std::shared_ptr<THBaseServiceResponse>&)>;

  // "plat" "1" and, while an account is signed in, "uin" and "opuin" = its uin.
  static platform::Value commonParameters();

  // Sends the request; `makeResponse` gives the reply object (a subclass when the service has
  // one). Without a command the loader's default applies.
  static void send(const std::string& cgiName, const std::optional<std::string>& command, const std::string& method,
                   const platform::Value& params, std::function<std::shared_ptr<THBaseServiceResponse>()> makeResponse,
                   Parse parse, Finish finish);

  void requestServiceResponseWithProtocol(SNSRequestService& service,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override;
  // Withdrawn before its answer: the caller hears once, with THBaseServiceResponse::kCancelledCode.
  void requestServiceDidCancelWithProtocol(SNSRequestService& service,
                                           const std::shared_ptr<SNSResponseProtocol>& response) override;

 private:
  std::function<std::shared_ptr<THBaseServiceResponse>()> makeResponse_;
  Parse parse_;
  Finish finish_;
  THRequestOwner owner_;
};
