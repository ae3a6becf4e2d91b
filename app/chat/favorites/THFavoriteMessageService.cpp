/*
 * Sends the favourites box's read, add and removal requests through SNSRequestService and applies
 * each reply to the store. Every request goes through send, which wraps the caller's block in a
 * one-shot THFavoriteMessageCall. That call holds the service and the owner (account, couple and
 * store) that was current when the request was asked. A reply reaches handleResponse only while
 * that owner is still current. handleResponse parses by Kind, deletes confirmed removals, replaces
 * the live copy on a successful read from the start, calls the block, then saves.
 */
#include "app/chat/favorites/THFavoriteMessageService.h"

#include <fmt/format.h>

#include <cmath>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "app/chat/favorites/THFavoriteMessageDataBase.h"
#include "app/chat/favorites/THFavoriteMessageParser.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/shell/THAccount.h"
#include "app/shell/THRequestOwner.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"

namespace {

using platform::Value;

class THFavoriteMessageCall : public SNSRequestServiceDelegate {
 public:
  // The owner is captured at construction, so it reflects whatever was current when the request
  // was asked.
  THFavoriteMessageCall(std::shared_ptr<THFavoriteMessageService> service, THFavoriteMessageService::Kind kind,
                        THFavoriteMessageService::Block block)
      : service_(std::move(service)), kind_(kind), block_(std::move(block)), owner_(THRequestOwner::current()) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    // Service and block are moved out first, so any later reply finds no service and does nothing,
    // and the service is released once the call is answered.
    auto service = std::move(service_);
    auto block = std::move(block_);
    if (!service) return;
    if (owner_.isCurrent()) {
      service->handleResponse(kind_, response, block);
      return;
    }
    // Asked by an account, couple or store that is gone: the caller hears of it as failed, and
    // nothing of the reply reaches the store open now.
    auto failed = std::make_shared<THFavorMessageServiceResponse>();
    failed->setCode(response && response->isCancelled() ? THBaseServiceResponse::kCancelledCode
                                                        : THFavoriteMessageService::kTransferFailedCode);
    if (block) block(failed);
  }

 private:
  std::shared_ptr<THFavoriteMessageService> service_;
  THFavoriteMessageService::Kind kind_;
  THFavoriteMessageService::Block block_;
  THRequestOwner owner_;
};

// startindex is the number of favourites already read, and num is always kPageSize.
Value favoriteServiceReadParams(int32_t startIndex) {
  Value params = Value::emptyDictionary();
  params.set("cmd", "3");
  params.set("startindex", fmt::format("{}", startIndex));
  params.set("num", std::to_string(THFavoriteMessageService::kPageSize));
  return params;
}

}  // namespace

void THFavoriteMessageService::send(Kind kind, const char* cgi, const char* method, const Value& params, Block block) {
  auto call = std::make_shared<THFavoriteMessageCall>(shared_from_this(), kind, block);
  // On success the reply arrives later through the call object, which holds a shared pointer to
  // this service.
  if (SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(cgi), std::string(kCommand), method, params,
                                                       call))
    return;
  // Refused before it went out (no loader, a veto): answered as a failed transfer at once.
  handleResponse(kind, nullptr, block);
}

Value THFavoriteMessageService::addParameters(const THMessage& message) {
  Value params = Value::emptyDictionary();
  // An empty or missing content is sent as kEmptyContent.
  const std::string content = message.content().value_or("");
  params.set("content", content.empty() ? std::string(kEmptyContent) : content);
  auto attachment = message.attachment();
  params.set("richval", attachment ? attachment->paramString().value_or("") : std::string());
  // A message with no type is sent as type "1".
  params.set("type", message.messageType() ? std::to_string(*message.messageType()) : std::string("1"));
  const auto me = THAccount::uin();
  // author is "0" only when the message's uin equals the signed-in account's; it is "1" otherwise,
  // including when no account uin is known.
  params.set("author", me && message.uin() == *me ? "0" : "1");
  const std::string clientId = message.clientIdentifier().value_or("");
  // localid prefers the client identifier and falls back to the message id.
  params.set("localid", clientId.empty() ? message.identifier().value_or("") : clientId);
  // Whole seconds since 1970, all 64 bits of them.
  const double seconds = message.date() ? std::floor(message.date()->timeIntervalSince1970()) : 0.0;
  params.set("orgts", fmt::format("{}", static_cast<int64_t>(seconds)));
  params.set("cmd", "1");
  return params;
}

void THFavoriteMessageService::addMessageToFavoriteWithBlock(const std::shared_ptr<THMessage>& message, Block block) {
  if (!message) return;
  send(Kind::Add, kWriteCgi, "POST", addParameters(*message), std::move(block));
}

void THFavoriteMessageService::removeMessageFromFavoriteWithBlock(const std::shared_ptr<THFavoriteMessage>& message,
                                                                  Block block) {
  if (!message) return;
  Value params = Value::emptyDictionary();
  params.set("cmd", "2");
  // A favourite without an identifier sends an empty idlist.
  params.set("idlist", message->identifier().value_or(""));
  send(Kind::Remove, kWriteCgi, "GET", params, std::move(block));
}

void THFavoriteMessageService::syncDeletedMessagesWithBlock(Block block) {
  // Removed favourites without an id are deleted inside messagesNeedDelete and never listed. The
  // rest are joined with '|': ids a and b give "a|b". With none left, the request still goes out
  // with an empty idlist.
  const auto waiting = THFavoriteMessageDataBase::sharedDataBase()->messagesNeedDelete();
  std::string ids;
  for (const auto& m : waiting) {
    if (!ids.empty()) ids += '|';
    ids += m->identifier().value_or("");
  }
  Value params = Value::emptyDictionary();
  params.set("cmd", "2");
  params.set("idlist", ids);
  send(Kind::Remove, kWriteCgi, "GET", params, std::move(block));
}

void THFavoriteMessageService::syncMessagesWithBlock(Block block) {
  send(Kind::Sync, kReadCgi, "POST", favoriteServiceReadParams(0), std::move(block));
}

void THFavoriteMessageService::loadMoreMessagesWithIndex(int32_t index, Block block) {
  send(Kind::LoadMore, kReadCgi, "POST", favoriteServiceReadParams(index), std::move(block));
}

void THFavoriteMessageService::loadMoreMessagesWithLastMessages(size_t rowCount, Block block) {
  // The rows are whole pages of favourites and the loading row after them.
  const size_t shown = rowCount > 0 ? rowCount - 1 : 0;
  if (shown >= static_cast<size_t>(kPageSize) && shown % kPageSize == 0 && shown <= INT32_MAX) {
    loadMoreMessagesWithIndex(static_cast<int32_t>(shown), std::move(block));
    return;
  }
  auto response = std::make_shared<THFavorMessageServiceResponse>();
  response->setCode(0);
  if (block) block(response);
}

void THFavoriteMessageService::handleResponse(Kind kind, const std::shared_ptr<SNSResponseProtocol>& protocol,
                                              const Block& block) {
  auto db = THFavoriteMessageDataBase::sharedDataBase();
  auto response = std::make_shared<THFavorMessageServiceResponse>();
  // A missing protocol (refused before sending) or an unsuccessful one ends here. Cancellation
  // keeps its own code; every other failure gets kTransferFailedCode.
  if (!protocol || !protocol->isSuccess()) {
    response->setCode(protocol && protocol->isCancelled() ? THBaseServiceResponse::kCancelledCode
                                                          : kTransferFailedCode);
    if (block) block(response);
    db->save();
    return;
  }
  // Server time is corrected from every successful reply before it is parsed.
  correctServerTimeWithResponseProtocal(*protocol);
  const Value json = protocol->jsonData();
  switch (kind) {
    case Kind::Add:
      THFavoriteMessageParser::parseSourceDataToAddResponse(json, *response);
      break;
    case Kind::Remove:
      THFavoriteMessageParser::parseSourceDataToRemoveResponse(json, *response);
      // Confirmed favourites are deleted here and the list is then cleared, so the caller never
      // receives objects that are already deleted.
      if (response->messagesNeedDelete) db->deleteMessages(*response->messagesNeedDelete);
      response->messagesNeedDelete.reset();
      break;
    case Kind::Sync: {
      // A refused read leaves the local copy as it is.
      if (json["code"].isNumber() && !json["code"].isBool() && json["code"].doubleValue() == 0) db->deleteAllMessages();
      THFavoriteMessageParser::parseSourceDataToSyncResponse(json, *response);
      auto home = THDataCenter::defaultDataCenter()->homeInfo();
      // The next sync date is stored under the home's key; with no home or no key it is not kept.
      if (response->nextSyncDate && home && home->houseKey) {
        SNSUserDefaultsUtil::setDateValue(*response->nextSyncDate, std::string(kSyncDateKeyPrefix) + *home->houseKey);
      }
      break;
    }
    case Kind::LoadMore:
      // Parses like Sync but deletes nothing, so each page adds to what is stored, skipping ids
      // the store already has.
      THFavoriteMessageParser::parseSourceDataToSyncResponse(json, *response);
      break;
  }
  // The block runs before save, so it sees the context's unsaved changes.
  if (block) block(response);
  db->save();
}
