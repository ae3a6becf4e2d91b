#include "app/shell/push/THApnDeviceTokenService.h"

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/shell/THAccount.h"
#include "platform/foundation/Immortal.h"

namespace {
platform::Immortal<std::shared_ptr<THApnDeviceTokenService>> gDeviceTokenServiceInstance;
}  // namespace

std::shared_ptr<THApnDeviceTokenService> THApnDeviceTokenService::sharedService() {
  if (!*gDeviceTokenServiceInstance) *gDeviceTokenServiceInstance = std::make_shared<THApnDeviceTokenService>();
  return *gDeviceTokenServiceInstance;
}

void THApnDeviceTokenService::resetForTesting() {
  gDeviceTokenServiceInstance->reset();
}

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

void THApnDeviceTokenService::failAtOnce(Block& slot) {
  Block block = std::move(slot);
  slot = nullptr;
  if (!block) return;
  auto response = std::make_shared<THBaseServiceResponse>();
  response->setCode(kNoAccountCode);
  block(response);
}

void THApnDeviceTokenService::send(platform::Value params, Block& slot) {
  auto uin = THAccount::uin();
  if (!uin) {
    // Both requests belong to a logged-in account: without one nothing is sent.
    failAtOnce(slot);
    return;
  }
  params.set("uin", *uin);
  params.set("opuin", *uin);
  if (SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(kCgiName), std::string(kCommand), "GET",
                                                       params, 0, std::nullopt, shared_from_this()))
    return;
  // Refused before it went out (no loader, a veto): the caller hears a failed request at once.
  failAtOnce(slot);
}

void THApnDeviceTokenService::submitDeviceToken(const std::optional<platform::Data>& token, Block block) {
  block_ = std::move(block);
  platform::Value params = platform::Value::emptyDictionary();
  params.set("key", tokenText(token));
  params.set("type", "0");
  send(std::move(params), block_);
}

void THApnDeviceTokenService::clearDeviceTokenWithResponseBlock(Block block) {
  clearBlock_ = std::move(block);
  platform::Value params = platform::Value::emptyDictionary();
  params.set("type", "1");
  send(std::move(params), clearBlock_);
}

void THApnDeviceTokenService::requestServiceResponseWithProtocol(SNSRequestService&,
                                                                 const std::shared_ptr<SNSResponseProtocol>& protocol) {
  correctServerTimeWithResponseProtocal(*protocol);
  auto response = std::make_shared<THBaseServiceResponse>();
  if (protocol->isSuccess()) {
    response->setSourceData(protocol->jsonData());
  } else {
    response->setCode(protocol->errorCode());
    response->setMessage(protocol->errorMessage());
  }
  const platform::Value& type = protocol->requestParam()["type"];
  Block* slot = nullptr;
  if (type.isString() && type.string() == "0") slot = &block_;
  if (type.isString() && type.string() == "1") slot = &clearBlock_;
  if (!slot || !*slot) return;
  Block block = std::move(*slot);
  *slot = nullptr;
  block(response);
}
