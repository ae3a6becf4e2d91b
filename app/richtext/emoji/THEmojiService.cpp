#include "app/richtext/emoji/THEmojiService.h"

#include "KynSDK/KSLogger/KynLogger.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/richtext/emoji/THEmojisPackageParser.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"

namespace {

platform::Immortal<std::shared_ptr<THEmojiService>> gEmojiService;

// One request of the store: its caller's block, answered once (by the reply, or as a failure
// when the request was not sent or was withdrawn).
class THEmojiServiceRequest : public SNSRequestServiceDelegate {
 public:
  explicit THEmojiServiceRequest(THEmojiService::Block block)
      : block_(std::move(block)), owner_(THRequestOwner::current()) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    // Asked by an account, couple or store that is gone: its caller hears it as withdrawn.
    if (response && !response->isCancelled() && !owner_.isCurrent()) {
      answerLater(THBaseServiceResponse::kCancelledCode);
      return;
    }
    THEmojiService::Block block = take();
    if (response) THEmojiService::handleResponse(*response, block);
  }
  // Withdrawn (a relogin or logout): the caller ends its wait without an error to show.
  void requestServiceDidCancelWithProtocol(SNSRequestService&, const std::shared_ptr<SNSResponseProtocol>&) override {
    answerLater(THBaseServiceResponse::kCancelledCode);
  }
  // The request framework did not send it: the caller hears at once that no answer comes.
  void notSent() { answerLater(THBaseServiceResponse::kNoAnswerCode); }

 private:
  THEmojiService::Block take() {
    THEmojiService::Block block = std::move(block_);
    block_ = nullptr;
    return block;
  }
  void answerLater(int32_t code) {
    THEmojiService::Block block = take();
    if (!block) return;
    auto response = std::make_shared<THEmojiServiceResponse>();
    if (code == THBaseServiceResponse::kNoAnswerCode) {
      response->setSourceData(platform::Value());  // -500 with its configured text
    } else {
      response->setCode(code);
    }
    platform::DispatchQueue::main()->async([block = std::move(block), response] { block(response); });
  }

  THEmojiService::Block block_;
  THRequestOwner owner_;
};

}  // namespace

std::shared_ptr<THEmojiService> THEmojiService::sharedService() {
  if (!*gEmojiService) *gEmojiService = std::make_shared<THEmojiService>();
  return *gEmojiService;
}

void THEmojiService::resetForTesting() {
  gEmojiService->reset();
}

void THEmojiService::getEmojiPackagesWithBlock(Block block) {
  send(kListCmd, std::nullopt, std::move(block));
}

void THEmojiService::buyEmojiPackageWithIdentifier(const std::optional<std::string>& identifier, Block block) {
  if (!identifier) {
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "{}", kNoIdentifierLog);
    return;
  }
  send(kObtainCmd, identifier, std::move(block));
}

void THEmojiService::send(const std::string& cmd, const std::optional<std::string>& identifier, Block block) {
  platform::Value params = platform::Value::emptyDictionary();
  params.set("cmd", cmd);
  if (identifier) params.set("suitid", *identifier);
  auto request = std::make_shared<THEmojiServiceRequest>(std::move(block));
  auto requests = SNSRequestService::sharedService();
  if (!requests || !requests->requestToURL(cgiPathWithCgiName(kCgi), std::string(kCommand), "GET", params, request))
    request->notSent();
}

void THEmojiService::handleResponse(SNSResponseProtocol& protocol, const Block& block) {
  correctServerTimeWithResponseProtocal(protocol);
  auto response = std::make_shared<THEmojiServiceResponse>();
  const platform::Value json = protocol.jsonData();
  response->setSourceData(json);
  const platform::Value& cmd = protocol.requestParam()["cmd"];
  const std::string which = cmd.isString() ? cmd.string() : std::string();
  if (which == kListCmd) {
    if (response->success()) response->emojiPackages = THEmojisPackageParser::emojiPackagesWithSourceData(json);
  } else if (which == kObtainCmd) {
    if (response->success()) response->downloadUrl = THEmojisPackageParser::emojiPackageUrlWithSourceData(json);
  } else {
    return;
  }
  if (block) block(response);
}
