#pragma once
// THApnDeviceTokenService: tells the app's server which platform push token belongs to the
// logged-in account ("twyn_applekey_set", type "0") and clears that binding (type "1"), under
// "twyn.cgireq.setting". Each request keeps its own block: every caller hears once, by the answer
// to its own request, however many are in flight. The token never reaches a log.
// Without a logged-in account nothing is sent and the block hears a failure. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "platform/foundation/Data.h"

class THApnDeviceTokenService : public THBaseService {
 public:
  using Block = std::function<void(const std::shared_ptr<THBaseServiceResponse>&)>;

  static constexpr const char* kCgiName = "twyn_applekey_set";
  static constexpr const char* kCommand = "twyn.cgireq.setting";
  // The answer a block hears when nothing was sent: no account is logged in, or the request
  // service refused the request.
  static constexpr int32_t kNoAccountCode = -404;

  static std::shared_ptr<THApnDeviceTokenService> sharedService();
  static void resetForTesting();

  // The token bytes in lower-case hexadecimal; "" for none.
  static std::string tokenText(const std::optional<platform::Data>& token);

  void submitDeviceToken(const std::optional<platform::Data>& token, Block block);
  void clearDeviceTokenWithResponseBlock(Block block);

 private:
  // One request in flight and its block.
  class Request;

  static void send(platform::Value params, Block block);
  // Answers the block with a failure that never went out.
  static void failAtOnce(Block block);
};
