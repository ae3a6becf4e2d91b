#include "app/chat/service/THMessageService.h"

#include <fmt/format.h>

#include <cmath>

#include "SNSLib/Foundation/SNSUserDefaultsUtil.h"
#include "SNSLib/Request/SNSRequestService.h"
#include "SNSLib/Request/SNSResponseProtocol.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/parser/THMessageParser.h"
#include "app/shell/THAccount.h"
#include "app/shell/home/THDataCenter.h"
#include "app/shell/home/THHomeInfo.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using platform::Value;

// One request of the service: its reply goes back to the service with this request's block.
class THMessageServiceCall : public SNSRequestServiceDelegate {
 public:
  THMessageServiceCall(std::shared_ptr<THMessageService> service, THMessageService::Block block)
      : service_(std::move(service)), block_(std::move(block)) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    auto service = std::move(service_);
    if (service) service->handleResponse(response, std::move(block_));
  }

 private:
  std::shared_ptr<THMessageService> service_;
  THMessageService::Block block_;
};

std::string messageServiceSeconds(platform::Date date) {
  return fmt::format("{}", static_cast<long>(date.timeIntervalSince1970()));
}

Value messageServiceBase(const std::string& uin, const char* cmd) {
  Value params = Value::emptyDictionary();
  params.set("cmd", cmd);
  params.set("uin", uin);
  params.set("opuin", uin);
  params.set("order", "1");
  params.set("withdelrec", "0");
  params.set("num", std::to_string(THMessageService::kServerPageSize));
  return params;
}

}  // namespace

std::optional<std::string> THMessageService::syncTimeKey() {
  auto home = THDataCenter::defaultDataCenter()->homeInfo();
  if (!home || !home->houseKey) return std::nullopt;
  return std::string(kSyncTimeKeyPrefix) + *home->houseKey;
}

void THMessageService::send(const char* cgi, const char* method, const Value& params, Block block) {
  auto call = std::make_shared<THMessageServiceCall>(shared_from_this(), std::move(block));
  SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(cgi), std::string(kCommand), method, params,
                                                   call);
}

void THMessageService::messagesBeforeDate(platform::Date date, int32_t limit, Block block) {
  auto db = THMessageDataBase::sharedDataBase();
  auto stored = db->messagesBeforeDate(date, limit).value_or(THMessageDataBase::Messages{});
  if (limit > 0 && stored.size() >= static_cast<size_t>(limit)) {
    auto response = std::make_shared<THMessageServiceResponse>();
    response->messages = std::move(stored);
    if (block) block(response);
    return;
  }
  const platform::Date before = stored.empty() ? date : stored.back()->date().value_or(date);
  loadMessagesBeforeDate(before, kHistoryFetchLimit, [date, limit, block](const auto&) {
    auto response = std::make_shared<THMessageServiceResponse>();
    response->messages =
        THMessageDataBase::sharedDataBase()->messagesBeforeDate(date, limit).value_or(THMessageDataBase::Messages{});
    if (block) block(response);
  });
}

void THMessageService::loadMessagesBeforeDate(platform::Date date, int32_t, Block block) {
  Value params = messageServiceBase(THAccount::uin().value_or(""), "1");
  params.set("ts", messageServiceSeconds(date));
  send(kGetCgi, "GET", params, std::move(block));
}

void THMessageService::loadNewMessagesToDate(platform::Date date, Block block) {
  const auto uin = THAccount::uin();
  const auto key = syncTimeKey();
  if (!uin || !key) return;
  const platform::Date since = SNSUserDefaultsUtil::dateValueForKey(*key).value_or(platform::Date(0));
  Value params = messageServiceBase(*uin, "6");
  params.set("tsbegin", messageServiceSeconds(since));
  params.set("tsend", messageServiceSeconds(date));
  params.set("reduce", "1");
  send(kGetCgi, "GET", params, std::move(block));
}

void THMessageService::removeMessageWithMessage(const std::shared_ptr<THMessage>& message, Block block) {
  if (!message) return;
  Value params = Value::emptyDictionary();
  params.set("delid", message->identifier().value_or(""));
  send(kDeleteCgi, "POST", params, std::move(block));
}

void THMessageService::handleResponse(const std::shared_ptr<SNSResponseProtocol>& protocol, Block block) {
  if (!protocol) return;
  auto response = std::make_shared<THMessageServiceResponse>();
  Value json;
  if (protocol->isSuccess()) {
    correctServerTimeWithResponseProtocal(*protocol);
    json = protocol->jsonData();
    response->setSourceData(json);
    response->setTime(protocol->time());
  } else {
    response->setCode(kTransferFailedCode);
  }
  const std::string url = protocol->url().value_or("");
  auto& center = platform::NotificationCenter::defaultCenter();
  if (url == cgiPathWithCgiName(kDeleteCgi)) {
    THMessageParser::parseSourceDataToDeleteResponse(json, *response);
    if (block) block(response);
    return;
  }
  if (url != cgiPathWithCgiName(kGetCgi)) return;
  auto db = THMessageDataBase::sharedDataBase();
  const std::string cmd = protocol->requestParam()["cmd"].description();
  auto latest = db->latestMessage();
  const std::optional<platform::Date> limitDate =
      latest && latest->date() ? std::optional(latest->date()->addingTimeInterval(1)) : std::nullopt;
  if (protocol->isSuccess()) THMessageParser::parseSourceDataToReadMessageResponse(json, *response);
  if (cmd == "6") {
    const Value next = SNSConvertUtil::numberWithObject(json["newnextts"]);
    if (!next.isNull() && !response->messages.empty()) {
      if (auto key = syncTimeKey()) {
        SNSUserDefaultsUtil::setDateValue(platform::Date(next.doubleValue()), *key);
        SNSUserDefaultsUtil::flush();
      }
    }
    if (limitDate) {
      // New messages never sort before what the screen already shows.
      for (const auto& m : response->messages) {
        if (m->date() && *m->date() < *limitDate) m->setDate(*limitDate);
      }
    }
    if (block) block(response);
    if (response->success()) {
      Value::Array list;
      for (const auto& m : response->messages) list.emplace_back(std::static_pointer_cast<platform::ValueObject>(m));
      center.postNotificationName(kNewMessageReceivedNotification, Value(std::move(list)));
      // The unread count is cleared only by a sync that worked: a failed one keeps the badge.
      if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) home->unreadMessageNum = 0;
      center.postNotificationName(kReceivedNumChangedNotification);
    } else {
      center.postNotificationName(kNewMessageReceivedNotification);
    }
  } else if (cmd == "1") {
    if (block) block(response);
  }
  db->save();
}
