#pragma once
// THEmojiService: the emoji store's client ("twyn_suitemj_store" under "twyn.cgireq.suitemj",
// GET, no cache): cmd "0" lists the packages, cmd "1" obtains one ("suitid"). Every request
// carries its own caller's block to its own answer, so overlapping callers are each answered
// once, on the main thread. A request the request framework does not send is answered at once as
// no answer (-500); a withdrawn one (a relogin or logout) with THBaseServiceResponse::kCancelledCode,
// which asks for no error to be shown.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Service/THBaseService.h"
#include "app/richtext/emoji/THEmojiServiceResponse.h"

class SNSResponseProtocol;

class THEmojiService : public THBaseService, public std::enable_shared_from_this<THEmojiService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THEmojiServiceResponse>&)>;

  static constexpr const char* kCgi = "twyn_suitemj_store";
  static constexpr const char* kCommand = "twyn.cgireq.suitemj";
  static constexpr const char* kListCmd = "0";
  static constexpr const char* kObtainCmd = "1";
  static constexpr const char* kNoIdentifierLog =
      "ERROR: No Emoji Package Identifier! [THEmojiService buyEmojiPackageWithIdentifier:block:]";

  static std::shared_ptr<THEmojiService> sharedService();
  static void resetForTesting();

  void getEmojiPackagesWithBlock(Block block);
  // Without an id nothing is sent (logged as an error).
  void buyEmojiPackageWithIdentifier(const std::optional<std::string>& identifier, Block block);

  // The answer of one request with its caller's block: the block runs for cmd "0" and "1" only.
  static void handleResponse(SNSResponseProtocol& protocol, const Block& block);

 private:
  void send(const std::string& cmd, const std::optional<std::string>& identifier, Block block);
};
