/*
 * Runs one clip lookup as a chain of steps. getAudioDataWithSoundIdentifier tries the cache first
 * and otherwise asks the server. requestServiceResponseWithProtocol picks the clip's address from
 * the reply and starts a download. managerDidResourceLoaded stores the downloaded bytes again
 * under the clip id. Every path ends in answer, directly or through fail. answer hands the one
 * stored block its response and clears the id and address when the code is not 0.
 */
#include "app/chat/voice/THMessageSoundDataService.h"

#include "SNSLib/Foundation/SLConsole.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Resource/SLResource.h"
#include "SNSLib/Resource/SLResourceManager.h"
#include "platform/foundation/URL.h"

void THMessageSoundDataService::getAudioDataWithSoundIdentifier(const std::string& identifier, Block block) {
  // A new request replaces the previous one: its reply and download no longer reach anyone, and
  // its caller is answered now (cancelled), so every caller hears once.
  auto self = shared_from_this();
  SNSRequestService::sharedService()->cancelRequestWithDelegate(self);
  SLResourceManager::sharedManager()->removeRequestWithDelegate(self);
  // fail goes through answer, which clears identifier_ and soundUrl_ on a failure code. That is
  // why the new id is stored only after this line; stored earlier, it would be wiped.
  if (responseBlock_) fail(kCancelledCode, "replaced by a newer request");
  responseBlock_ = std::move(block);
  identifier_ = identifier;
  soundUrl_.reset();
  // The owner captured here is checked again when the reply and the download arrive.
  owner_ = THRequestOwner::current();

  // An empty id, or one longer than 512 bytes, is answered at once and never reaches the cache or
  // the server.
  if (identifier.empty() || identifier.size() > kMaxClipIdBytes) {
    fail(kNoVoiceAddressCode, "bad voice id");
    return;
  }
  // The id is only a key of the cache, which keeps every key inside its folder.
  if (auto cached = SLResourceManager::sharedManager()->resourceWithUrl(identifier)) {
    auto response = std::make_shared<THMessageSoundDataResponse>();
    response->setCode(0);
    response->setData(std::move(cached->data));
    // On a cache hit the response's url is the clip id itself, not a download address.
    response->setUrl(identifier);
    answer(response);
    return;
  }
  platform::Value param = platform::Value::emptyDictionary();
  param.set("idlist", identifier);
  // A false return means the request never left, so the caller is answered with
  // kTransportFailureCode straight away.
  if (!SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(kCgiName), std::string(kCommand), "GET",
                                                        param, self))
    fail(kTransportFailureCode);
}

void THMessageSoundDataService::requestServiceResponseWithProtocol(
    SNSRequestService& /*service*/, const std::shared_ptr<SNSResponseProtocol>& response) {
  // With no waiting block the request was already answered or replaced, so a late reply is
  // dropped.
  if (!response || !responseBlock_) return;
  correctServerTimeWithResponseProtocal(*response);
  // A cancelled reply skips the owner check and is answered below with kCancelledCode.
  if (!response->isCancelled() && !owner_.isCurrent()) {
    fail(kCancelledCode, "asked by an owner that is gone");
    return;
  }
  if (!response->isSuccess()) {
    fail(response->isCancelled() ? kCancelledCode : kTransportFailureCode, response->errorMessage());
    return;
  }
  const platform::Value json = response->jsonData();
  if (!json["code"].isNumber() || json["code"].int64Value() != 0) {
    // A refusal, or a reply that is no answer at all (-500): the caller hears it either way.
    auto reply = std::make_shared<THMessageSoundDataResponse>();
    reply->setSourceData(json);
    answer(reply);
    return;
  }
  const platform::Value& list = json["idurl"];
  std::optional<std::string> url;
  // Only the last entry of idurl is examined. For example, with
  // [{id:"a",url:"u1"},{id:"b",url:"u2"}], id "b" yields u2, while id "a" yields no address and
  // answers kNoVoiceAddressCode.
  if (list.isArray() && list.size() > 0) {
    const platform::Value& last = list.at(list.size() - 1);
    if (last.isDictionary() && last["id"].isString() && last["id"].string() == identifier_ && last["url"].isString())
      url = last["url"].string();
  }
  if (!url) {
    fail(kNoVoiceAddressCode, "no voice address");
    return;
  }
  const auto parsed = platform::URL::parse(*url);
  if (!parsed || !parsed->isHTTP()) {
    SLConsole::sllog("voice address refused (not http or https)");
    fail(kNoVoiceAddressCode, "bad voice address");
    return;
  }
  // soundUrl_ is set before the download starts, so managerDidResourceLoaded and
  // managerResourceIOErrorWithUrl can recognise this download by its address.
  soundUrl_ = url;
  SLResourceManager::sharedManager()->requestResourceWithUrl(*url, shared_from_this());
}

bool THMessageSoundDataService::managerDidResourceLoaded(SLResourceManager& manager,
                                                         const std::shared_ptr<SLResource>& res) {
  // Resources for other addresses, and downloads whose request already failed (which cleared
  // identifier_), are ignored.
  if (!res || !soundUrl_ || res->url != *soundUrl_ || !identifier_) return true;
  if (!owner_.isCurrent()) {
    // Asked for a couple that is gone: the clip is kept nowhere and plays for no one.
    manager.removeCachedResourceByUrl(res->url);
    fail(kCancelledCode, "asked by an owner that is gone");
    return true;
  }
  // The clip must be 1 to 2,097,152 bytes. Either way it fails, the copy kept under the download
  // address is removed.
  if (res->data.empty() || res->data.size() > kMaxClipBytes) {
    manager.removeCachedResourceByUrl(res->url);
    fail(kTransportFailureCode, res->data.empty() ? "empty voice clip" : "voice clip too large");
    return true;
  }
  // The bytes move from the download address to the clip id, so the next request for the same id
  // is served by the cache lookup in getAudioDataWithSoundIdentifier.
  manager.removeCachedResourceByUrl(res->url);
  manager.cacheData(res->data, *identifier_);
  auto response = std::make_shared<THMessageSoundDataResponse>();
  response->setCode(0);
  response->setData(res->data);
  response->setUrl(soundUrl_);
  answer(response);
  return true;
}

bool THMessageSoundDataService::managerResourceIOErrorWithUrl(SLResourceManager& /*manager*/, const std::string& url) {
  if (!soundUrl_ || url != *soundUrl_) return true;
  fail(kTransportFailureCode);
  return true;
}

void THMessageSoundDataService::fail(int32_t code, std::optional<std::string> message) {
  auto response = std::make_shared<THMessageSoundDataResponse>();
  response->setCode(code);
  response->setMessage(std::move(message));
  answer(response);
}

void THMessageSoundDataService::answer(const std::shared_ptr<THMessageSoundDataResponse>& response) {
  Block block = std::move(responseBlock_);
  // A moved-from std::function is left in an unspecified state, so the member is emptied
  // explicitly. Because it is emptied before the block runs, a block that starts a new request is
  // not answered as replaced.
  responseBlock_ = nullptr;
  // On success the id and address stay readable through identifier() and soundUrl().
  if (response->code() != 0) {
    identifier_.reset();
    soundUrl_.reset();
  }
  if (block) block(response);
}
