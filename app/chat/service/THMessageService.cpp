#include "app/chat/service/THMessageService.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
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
  THMessageServiceCall(std::shared_ptr<THMessageService> service, THMessageService::Block block,
                       THMessageService::SyncRounds rounds)
      : service_(std::move(service)), block_(std::move(block)), rounds_(std::move(rounds)) {}
  void requestServiceResponseWithProtocol(SNSRequestService&,
                                          const std::shared_ptr<SNSResponseProtocol>& response) override {
    auto service = std::move(service_);
    if (service) service->handleResponse(response, std::move(block_), std::move(rounds_));
  }

 private:
  std::shared_ptr<THMessageService> service_;
  THMessageService::Block block_;
  THMessageService::SyncRounds rounds_;
};

// Whole seconds since 1970 for a request; a date outside the server's range (a corrupt stored
// mark) is sent as 0.
std::string messageServiceSeconds(platform::Date date) {
  const double seconds = std::floor(date.timeIntervalSince1970());
  if (!std::isfinite(seconds) || seconds < 0 || seconds > THMessageParser::kMaxServerSeconds) return "0";
  return fmt::format("{}", static_cast<int64_t>(seconds));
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

void THMessageService::send(const char* cgi, const char* method, const Value& params, Block block, SyncRounds rounds) {
  rounds.owner = THRequestOwner::current();
  auto call = std::make_shared<THMessageServiceCall>(shared_from_this(), block, rounds);
  if (SNSRequestService::sharedService()->requestToURL(cgiPathWithCgiName(cgi), std::string(kCommand), method, params,
                                                       call))
    return;
  // Refused before it went out (no loader, a veto): answered as a failed transfer at once.
  auto response = std::make_shared<THMessageServiceResponse>();
  response->setCode(kTransferFailedCode);
  if (std::string(cgi) == kGetCgi && params["cmd"].description() == "6") {
    finishSync(response, std::move(block), std::move(rounds), false);
  } else if (block) {
    block(response);
  }
}

void THMessageService::messagesBeforeDate(platform::Date date, int32_t limit, Block block) {
  auto read = [date, limit] {
    return THMessageDataBase::sharedDataBase()->messagesBeforeDate(date, limit).value_or(THMessageDataBase::Messages{});
  };
  pageFromStoreOrHistory(date, std::max(limit, 0), std::move(read), std::move(block));
}

void THMessageService::messagesForPageBefore(platform::Date date, size_t shownAtDate, int32_t limit, Block block) {
  const int32_t wanted =
      static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(std::max(limit, 0)) + shownAtDate, INT32_MAX));
  auto read = [date, wanted] {
    return THMessageDataBase::sharedDataBase()->messagesUpToDate(date, wanted).value_or(THMessageDataBase::Messages{});
  };
  pageFromStoreOrHistory(date.addingTimeInterval(1), wanted, std::move(read), std::move(block));
}

void THMessageService::pageFromStoreOrHistory(platform::Date end, int32_t wanted, PageRead read, Block block) {
  auto stored = read();
  if (wanted > 0 && stored.size() >= static_cast<size_t>(wanted)) {
    auto response = std::make_shared<THMessageServiceResponse>();
    response->messages = std::move(stored);
    if (block) block(response);
    return;
  }
  // The store may hold only the newest part of its oldest second (the trim cuts anywhere), so
  // the history starts with the whole of that second: before the second after it.
  platform::Date before = end;
  if (!stored.empty() && stored.back()->date()) {
    const platform::Date second(std::floor(stored.back()->date()->timeIntervalSince1970()) + 1);
    if (second < before) before = second;
  }
  historyRound(before, wanted, 1, std::move(read), std::move(block));
}

void THMessageService::historyRound(platform::Date before, int32_t wanted, int32_t round, PageRead read,
                                    Block block) {
  std::weak_ptr<THMessageService> weak = weak_from_this();
  loadMessagesBeforeDate(before, kHistoryFetchLimit, [weak, before, wanted, round, read = std::move(read),
                                                      block = std::move(block)](const auto& fetched) mutable {
    auto page = read();
    // Everything from the page's oldest second up to `before` is stored now: the next page is
    // asked for strictly before that second.
    auto self = weak.lock();
    const bool shortPage = wanted > 0 && page.size() < static_cast<size_t>(wanted);
    if (self && shortPage && fetched && fetched->success() && fetched->olderBefore && *fetched->olderBefore < before &&
        round < kMaxHistoryRounds) {
      self->historyRound(*fetched->olderBefore, wanted, round + 1, std::move(read), std::move(block));
      return;
    }
    auto response = std::make_shared<THMessageServiceResponse>();
    response->messages = std::move(page);
    if (block) block(response);
  });
}

void THMessageService::loadMessagesBeforeDate(platform::Date date, int32_t, Block block) {
  Value params = messageServiceBase(THAccount::uin().value_or(""), "1");
  params.set("ts", messageServiceSeconds(date));
  send(kGetCgi, "GET", params, std::move(block));
}

void THMessageService::loadNewMessagesToDate(platform::Date date, Block block) {
  syncRound(date, std::move(block), SyncRounds{});
}

void THMessageService::syncRound(platform::Date date, Block block, SyncRounds rounds) {
  const auto uin = THAccount::uin();
  const auto key = syncTimeKey();
  if (!uin || !key) return;
  const platform::Date since = SNSUserDefaultsUtil::dateValueForKey(*key).value_or(platform::Date(0));
  Value params = messageServiceBase(*uin, "6");
  params.set("tsbegin", messageServiceSeconds(since));
  params.set("tsend", messageServiceSeconds(date));
  params.set("reduce", "1");
  rounds.until = date;
  ++rounds.round;
  send(kGetCgi, "GET", params, std::move(block), std::move(rounds));
}

void THMessageService::finishSync(const std::shared_ptr<THMessageServiceResponse>& response, Block block,
                                  SyncRounds rounds, bool caughtUp) {
  auto& center = platform::NotificationCenter::defaultCenter();
  // The messages of the earlier rounds come first: the caller hears of every one, once.
  if (!rounds.messages.empty()) {
    rounds.messages.insert(rounds.messages.end(), response->messages.begin(), response->messages.end());
    response->messages = std::move(rounds.messages);
    // The rounds that worked are delivered even when a later one failed.
    if (!response->success()) response->setCode(0);
  }
  if (block) block(response);
  if (response->success()) {
    Value::Array list;
    for (const auto& m : response->messages) list.emplace_back(std::static_pointer_cast<platform::ValueObject>(m));
    center.postNotificationName(kNewMessageReceivedNotification, Value(std::move(list)));
    // The unread count is cleared only once the sync caught up with the server.
    if (caughtUp) {
      if (auto home = THDataCenter::defaultDataCenter()->homeInfo()) home->unreadMessageNum = 0;
      center.postNotificationName(kReceivedNumChangedNotification);
    }
  } else {
    center.postNotificationName(kNewMessageReceivedNotification);
  }
}

void THMessageService::removeMessageWithMessage(const std::shared_ptr<THMessage>& message, Block block) {
  if (!message) return;
  Value params = Value::emptyDictionary();
  params.set("delid", message->identifier().value_or(""));
  send(kDeleteCgi, "POST", params, std::move(block));
}

void THMessageService::handleResponse(const std::shared_ptr<SNSResponseProtocol>& protocol, Block block,
                                      SyncRounds rounds) {
  if (!protocol) return;
  auto response = std::make_shared<THMessageServiceResponse>();
  // A reply that comes after a logout, or after another account, couple or store came in, belongs
  // to a store that is no longer open: it is answered as failed and nothing of it is stored.
  if (!rounds.owner.isCurrent()) {
    response->setCode(kTransferFailedCode);
    if (block) block(response);
    return;
  }
  Value json;
  if (protocol->isSuccess()) {
    correctServerTimeWithResponseProtocal(*protocol);
    json = protocol->jsonData();
    response->setSourceData(json);
    response->setTime(protocol->time());
  } else {
    // A withdrawn request (a relogin, a logout) answers its block with the cancelled code.
    response->setCode(protocol->isCancelled() ? THBaseServiceResponse::kCancelledCode : kTransferFailedCode);
  }
  const std::string url = protocol->url().value_or("");
  if (url == cgiPathWithCgiName(kDeleteCgi)) {
    THMessageParser::parseSourceDataToDeleteResponse(json, *response);
    if (block) block(response);
    return;
  }
  if (url != cgiPathWithCgiName(kGetCgi)) return;
  auto db = THMessageDataBase::sharedDataBase();
  const std::string cmd = protocol->requestParam()["cmd"].description();
  auto latest = db->latestMessage();
  std::optional<platform::Date> limitDate;
  if (latest && latest->date()) limitDate.emplace(latest->date()->addingTimeInterval(1));
  if (protocol->isSuccess()) THMessageParser::parseSourceDataToReadMessageResponse(json, *response);
  if (cmd == "6") {
    const auto key = syncTimeKey();
    const Value window = SNSConvertUtil::arrayWithObject(json["data"]);
    const size_t windowSize = window.isNull() ? 0 : window.size();
    const auto next = THMessageParser::secondsWithObject(json["newnextts"]);
    const std::optional<platform::Date> mark =
        key ? SNSUserDefaultsUtil::dateValueForKey(*key) : std::optional<platform::Date>();
    if (limitDate) {
      // New messages never sort before what the screen already shows.
      for (const auto& m : response->messages) {
        if (m->date() && *m->date() < *limitDate) m->setDate(*limitDate);
      }
    }
    bool moved = false;
    // The mark moves past every window that held messages, new or already known: a window of
    // known messages alone (one's own, fetched back) would otherwise be asked for again for ever.
    // It moves only once the window's messages are committed: the next sync starts at the mark, so
    // a mark stored first (the defaults write it in the background at once) would, after a kill or
    // a failed save, leave those messages off this device for good. A failed save keeps the mark,
    // and the next sync asks for the window again (what it finds in the store is not stored twice).
    // The mark itself is left to the defaults' background write, off the main thread: a mark lost
    // with the process only has a window asked for again.
    if (protocol->isSuccess() && next && windowSize > 0 && key && db->save()) {
      const platform::Date to(*next);
      moved = !mark || *mark < to;
      SNSUserDefaultsUtil::setDateValue(to, *key);
    }
    // More wait on the server when its total goes beyond the window, or (without a total) when
    // the window is full. A window can be larger than asked for (the server finishes the second
    // it ends in); a total it holds entirely means the sync has caught up.
    const Value total = SNSConvertUtil::numberWithObject(json["total"]);
    const bool more = protocol->isSuccess() && response->success() &&
                      (total.isNull() ? windowSize >= static_cast<size_t>(kServerPageSize)
                                      : total.doubleValue() > static_cast<double>(windowSize));
    if (more && moved && rounds.round < kMaxSyncRounds && rounds.until) {
      const platform::Date until = *rounds.until;
      rounds.messages.insert(rounds.messages.end(), response->messages.begin(), response->messages.end());
      syncRound(until, std::move(block), std::move(rounds));
      return;
    }
    finishSync(response, std::move(block), std::move(rounds), !more);
  } else if (cmd == "1") {
    // A history page never starts inside a second: older messages wait strictly before its oldest
    // second, unless its "total" says the page held all there is.
    const Value page = SNSConvertUtil::arrayWithObject(json["data"]);
    const size_t count = page.isNull() ? 0 : std::min(page.size(), THMessageParser::kMaxReplyMessages);
    for (size_t i = 0; protocol->isSuccess() && i < count; ++i) {
      std::optional<double> time;
      if (page.at(i).isDictionary()) time = THMessageParser::secondsWithObject(page.at(i)["time"]);
      if (time && (!response->olderBefore || *time < response->olderBefore->timeIntervalSince1970())) {
        response->olderBefore = platform::Date(*time);
      }
    }
    const Value total = SNSConvertUtil::numberWithObject(json["total"]);
    if (!total.isNull() && total.doubleValue() <= static_cast<double>(page.isNull() ? 0 : page.size())) {
      response->olderBefore.reset();
    }
    if (block) block(response);
  }
  db->save();
}
