/*
 * Binds and unbinds the device's push token on the app's server for the logged-in account.
 * submitDeviceToken and clearDeviceTokenWithResponseBlock each build a parameter dictionary and
 * pass it to send. send adds the account's uin and hands a GET request to the shared request
 * service, with a fresh Request as its delegate. That Request owns the caller's block and turns
 * the server's answer into a THBaseServiceResponse. When no account is logged in, or the service
 * refuses the request, failAtOnce answers the block instead.
 */
#include "app/shell/push/THApnDeviceTokenService.h"

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/shell/THAccount.h"
#include "platform/foundation/Immortal.h"

namespace {
// Created lazily by sharedService and dropped by resetForTesting, so the first sharedService call
// after a reset builds a new instance.
platform::Immortal<std::shared_ptr<THApnDeviceTokenService>> gDeviceTokenServiceInstance;
}  // namespace

std::shared_ptr<THApnDeviceTokenService> THApnDeviceTokenService::sharedService() {
  if (!*gDeviceTokenServiceInstance) *gDeviceTokenServiceInstance = std::make_shared<THApnDeviceTokenService>();
  return *gDeviceTokenServiceInstance;
}

void THApnDeviceTokenService::resetForTesting() {
  gDeviceTokenServiceInstance->reset();
}

// Each byte becomes two digits, high nibble first: bytes 0x0a 0xff give "0aff". An absent token
// gives "", which submitDeviceToken then sends as "key".
std::string THApnDeviceTokenService::tokenText(const std::optional<platform::Data>& token) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  if (!token) return text;
  text.reserve(token->size() * 2);
  for (uint8_t byte : *token) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0xf]);
  }
  return text;
}

// The request framework keeps it until its answer (or its withdrawal) is delivered, once.
class THApnDeviceTokenService::Request : public SNSRequestServiceDelegate {
 public:
  explicit Request(Block block) : block_(std::move(block)) {}

  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& protocol) override {
    // The server's clock is corrected from every answer, failed or not, before the block hears it.
    correctServerTimeWithResponseProtocal(*protocol);
    auto response = std::make_shared<THBaseServiceResponse>();
    if (protocol->isSuccess()) {
      response->setSourceData(protocol->jsonData());
    } else {
      response->setCode(protocol->errorCode());
      response->setMessage(protocol->errorMessage());
    }
    // Called once: a second answer to the same request finds nothing to call.
    Block block = std::move(block_);
    block_ = nullptr;
    if (block) block(response);
  }
  // Used by send when the request was refused: the block moves out to failAtOnce, and this
  // delegate is left empty so any later answer calls nothing.
  Block takeBlock() {
    Block block = std::move(block_);
    block_ = nullptr;
    return block;
  }

 private:
  Block block_;
};

void THApnDeviceTokenService::failAtOnce(Block block) {
  if (!block) return;
  auto response = std::make_shared<THBaseServiceResponse>();
  response->setCode(kNoAccountCode);
  block(response);
}

void THApnDeviceTokenService::send(platform::Value params, Block block) {
  auto uin = THAccount::uin();
  if (!uin) {
    // Both requests belong to a logged-in account: without one nothing is sent.
    failAtOnce(std::move(block));
    return;
  }
  params.set("uin", *uin);
  params.set("opuin", *uin);
  auto request = std::make_shared<Request>(std::move(block));
  if (SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(kCgiName), std::string(kCommand), "GET",
                                                       params, 0, std::nullopt, request))
    return;
  // Refused before it went out (no loader, a veto): the caller hears a failed request at once.
  failAtOnce(request->takeBlock());
}

void THApnDeviceTokenService::submitDeviceToken(const std::optional<platform::Data>& token, Block block) {
  platform::Value params = platform::Value::emptyDictionary();
  params.set("key", tokenText(token));
  params.set("type", "0");
  send(std::move(params), std::move(block));
}

void THApnDeviceTokenService::clearDeviceTokenWithResponseBlock(Block block) {
  platform::Value params = platform::Value::emptyDictionary();
  params.set("type", "1");
  send(std::move(params), std::move(block));
}
