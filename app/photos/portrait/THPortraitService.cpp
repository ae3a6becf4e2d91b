/*
 * Parses the portrait-suit replies and sends the three portrait requests. Each public call goes
 * through send, which wraps the caller's block in a Request that the request framework holds as
 * its delegate. The reply reaches requestServiceResponseWithProtocol, which may update the owner's
 * home info or the portrait cache and then ends in answer. answer calls the block at most once and
 * drops the Request's hold on the service. If the framework does not take the request, send
 * answers it at once with kNoReplyCode.
 */
#include "app/photos/portrait/THPortraitService.h"

#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/photos/portrait/THUserPortraitManager.h"
#include "app/shell/THRequestOwner.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THUserInfo.h"

namespace {

// A reply counts as accepted only when it is a dictionary whose "code", after numberWithObject, is
// a number equal to 0. A missing code or a code of 1 both give false.
bool portraitReplyIsOk(const platform::Value& json) {
  if (!json.isDictionary()) return false;
  const platform::Value code = SNSConvertUtil::numberWithObject(json["code"]);
  return code.isNumber() && code.doubleValue() == 0;
}

// Text over kMaxAddressBytes reads as no address: 2049 bytes gives nullopt, while 2048 bytes is
// kept. A value the converter does not turn into text stays nullopt.
std::optional<std::string> portraitAddress(const platform::Value& v) {
  auto text = SNSConvertUtil::stringWithObject(v);
  if (text && text->size() > THPortraitSuitParser::kMaxAddressBytes) return std::nullopt;
  return text;
}

}  // namespace

void THPortraitSuitParser::parserPortraitInfomationToResponse(THPortraitServiceResponse& response,
                                                              const platform::Value& json) {
  // A refused or malformed reply returns before any setter runs, so the response keeps whatever
  // suits and addresses it already had.
  if (!portraitReplyIsOk(json)) return;
  // The code was already checked, so value_or only covers a missing "list" array, which becomes an
  // empty suit list.
  response.setPortraitSuits(
      recommandPortraitSuitsWithSourceData(json).value_or(std::vector<std::shared_ptr<THUserPortraitSuit>>{}));
  response.setLoverPortraitURL(portraitAddress(json["loverhead"]));
  response.setOwnerPortraitURL(portraitAddress(json["myhead"]));
}

std::optional<std::vector<std::shared_ptr<THUserPortraitSuit>>>
THPortraitSuitParser::recommandPortraitSuitsWithSourceData(const platform::Value& json) {
  if (!portraitReplyIsOk(json) || !json["list"].isArray()) return std::nullopt;
  const platform::Value& list = json["list"];
  std::vector<std::shared_ptr<THUserPortraitSuit>> suits;
  // The cap counts kept suits, not elements: non-object elements are skipped without counting.
  // With 250 objects, only the first 200 are kept.
  for (size_t i = 0; i < list.size() && suits.size() < kMaxSuits; ++i) {
    const platform::Value& element = list.at(i);
    if (!element.isDictionary()) continue;
    auto suit = std::make_shared<THUserPortraitSuit>();
    const platform::Value id = SNSConvertUtil::numberWithObject(element["id"]);
    suit->setIdentifier(id.isNumber() ? id.int64Value() : 0);
    suit->setBoyPortraitURL(portraitAddress(element["url_male"]));
    suit->setGirlPortraitURL(portraitAddress(element["url_fmale"]));
    suits.push_back(std::move(suit));
  }
  return suits;
}

// One request in flight, held by the request framework as its delegate until the reply. The reply
// acts only for the account, couple and store that asked: one that comes after they changed is
// answered as withdrawn and sets no portrait.
class THPortraitService::Request : public SNSRequestServiceDelegate {
 public:
  Request(std::shared_ptr<THPortraitService> service, Kind kind, Block block)
      : service_(std::move(service)), kind_(kind), block_(std::move(block)), owner_(THRequestOwner::current()) {}

  void requestServiceResponseWithProtocol(SNSRequestService& /*service*/,
                                          const std::shared_ptr<SNSResponseProtocol>& protocol) override {
    auto response = std::make_shared<THPortraitServiceResponse>();
    // A live reply that arrives after the account, couple or store captured in owner_ stopped
    // being current is answered as cancelled before any parsing. This way it cannot touch the new
    // owner's info. A cancelled protocol skips this branch and gets the same code below.
    if (protocol && !protocol->isCancelled() && !owner_.isCurrent()) {
      response->setCode(THBaseServiceResponse::kCancelledCode);
      answer(response);
      return;
    }
    if (protocol && protocol->isSuccess()) {
      correctServerTimeWithResponseProtocal(*protocol);
      response->setSourceData(SNSConvertUtil::dictionaryWithObject(protocol->jsonData()));
    } else {
      // A null protocol or any failure other than cancellation is reported as kNoReplyCode (-404).
      response->setCode(protocol && protocol->isCancelled() ? THBaseServiceResponse::kCancelledCode : kNoReplyCode);
    }
    auto owner = THDataCenter::defaultDataCenter()->ownerInfo();
    // The owner's portrait address changes only on a list answered with code 0, or on an accepted
    // Kind::Kestrel choice. Kind::Select replies change no local state.
    if (kind_ == Kind::List) {
      THPortraitSuitParser::parserPortraitInfomationToResponse(*response, response->sourceData());
      // Only a list the server gave says what the user wears.
      if (response->code() == 0 && owner) owner->setPortraitUrl(response->ownerPortraitURL());
    } else if (kind_ == Kind::Kestrel && response->code() == 0) {
      // The owner's address is cleared before removePortraitCache, which also forgets both
      // in-memory portraits.
      if (owner) owner->setPortraitUrl(std::nullopt);
      THUserPortraitManager::sharedManager()->removePortraitCache();
    }
    answer(response);
  }

  void answer(const std::shared_ptr<THPortraitServiceResponse>& response) {
    // The block is moved out and explicitly cleared, because a moved-from std::function is left
    // unspecified. This makes any second answer a no-op.
    Block block = std::move(block_);
    block_ = nullptr;
    // The hold on the service is released before the block runs, so the block sees the service no
    // longer kept alive by this Request.
    service_.reset();
    if (block) block(response);
  }

 private:
  // Keeps the THPortraitService alive while the request is in flight.
  std::shared_ptr<THPortraitService> service_;
  Kind kind_;
  Block block_;
  // Captured at construction: it identifies the account, couple and store that asked.
  THRequestOwner owner_;
};

void THPortraitService::getRecommandPortraitInformationWithBlock(Block block) {
  send(Kind::List, kListCgi, "GET", platform::Value::emptyDictionary(), std::move(block));
}

void THPortraitService::selectPortraitSuitWithIdentifier(int64_t identifier, const std::string& url, Block block) {
  platform::Value params = platform::Value::emptyDictionary();
  // The identifier is sent as decimal text, e.g. 42 becomes "42".
  params.set("type", "1");
  params.set("id", std::to_string(identifier));
  params.set("url", url);
  send(Kind::Select, kSetCgi, "POST", params, std::move(block));
}

void THPortraitService::usingKestrelPortraitWithBlock(Block block) {
  platform::Value params = platform::Value::emptyDictionary();
  params.set("type", "0");
  send(Kind::Kestrel, kSetCgi, "POST", params, std::move(block));
}

void THPortraitService::send(Kind kind, const std::string& cgi, const std::string& method,
                             const platform::Value& params, Block block) {
  // shared_from_this requires that the service is owned by a shared_ptr.
  auto request = std::make_shared<Request>(shared_from_this(), kind, std::move(block));
  // A false return means the framework did not take the request. The block then runs
  // synchronously, inside this call.
  if (!SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(cgi), std::string(kCommand), method, params,
                                                        request)) {
    auto response = std::make_shared<THPortraitServiceResponse>();
    response->setCode(kNoReplyCode);
    request->answer(response);
  }
}
