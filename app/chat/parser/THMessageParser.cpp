/*
 * Turns message-command replies into chat messages. Each entry is read once into
 * MessageParserEntry. The stored messages it may match are fetched in one call and searched by
 * MessageParserMatcher. messageParserMake then either updates the matched stored message or
 * creates a new one with its attachment. The reply path adds each new message to the matcher, sets
 * read flags and sorts the result. The response parsers fill THMessageServiceResponse from the
 * reply's keys.
 */
#include "app/chat/parser/THMessageParser.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "SNSLib/CoreData/SLCoreDataManager.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "SNSLib/Service/THDateUtil.h"
#include "app/chat/model/THMessageDataBase.h"
#include "app/chat/parser/THRichval.h"
#include "app/shell/THAccount.h"
#include "app/shell/settings/THScore.h"
#include "app/shell/settings/THScoreParser.h"

namespace {

using platform::Value;

// One reply entry read once.
struct MessageParserEntry {
  // Each is absent when its key is missing or cannot be read as text.
  std::optional<std::string> content, id, localid, uin, richval;
  std::optional<double> time;
  // Defaults to 0 when "type" is not a number.
  int32_t type = 0;
};

MessageParserEntry messageParserRead(const Value& entry) {
  MessageParserEntry e;
  e.content = SNSConvertUtil::stringWithObject(entry["content"]);
  e.id = SNSConvertUtil::stringWithObject(entry["id"]);
  e.localid = SNSConvertUtil::stringWithObject(entry["localid"]);
  e.type = SNSConvertUtil::intFromValue(SNSConvertUtil::numberWithObject(entry["type"]), 0);
  // An out-of-range or non-finite time counts as absent, so such an entry is never created as new.
  e.time = THMessageParser::secondsWithObject(entry["time"]);
  e.uin = SNSConvertUtil::stringWithObject(entry["uin"]);
  e.richval = SNSConvertUtil::stringWithObject(entry["richval"]);
  return e;
}

// A stored "" never matches, and an absent wanted id never matches.
bool messageParserSame(const std::optional<std::string>& stored, const std::optional<std::string>& wanted) {
  return stored && wanted && !stored->empty() && *stored == *wanted;
}

// The stored messages an entry may be, in store order, with the ones this reply made after them.
// A client id is the sender's own: an entry's "localid" matches only a message from the same
// sender, so a partner's id that happens to equal one of ours never takes our message.
class MessageParserMatcher {
 public:
  explicit MessageParserMatcher(THMessageDataBase::Messages stored) : stored_(std::move(stored)) {}
  std::shared_ptr<THMessage> find(const MessageParserEntry& e) const {
    for (const auto& m : stored_) {
      // The sender counts as the same when either uin is absent. A server id matches whatever the
      // sender.
      const bool sameSender = !e.uin || !m->uin() || m->uin() == e.uin;
      if ((sameSender && messageParserSame(m->clientIdentifier(), e.localid)) ||
          messageParserSame(m->identifier(), e.id))
        return m;
    }
    return nullptr;
  }
  // Holds messages created earlier in this reply, so a repeated entry later in the reply finds
  // them.
  void add(const std::shared_ptr<THMessage>& m) { stored_.push_back(m); }

 private:
  THMessageDataBase::Messages stored_;
};

std::shared_ptr<THMessage> messageParserMake(const Value& entry, const MessageParserEntry& e,
                                             const std::shared_ptr<THMessage>& stored) {
  // A stored match is marked sent and takes the server id when there is one. Its date is not
  // changed. Null is returned so the caller does not report it as new.
  if (stored) {
    stored->setState(kTHMessageStateSent);
    if (e.id) stored->setIdentifier(*e.id);
    return nullptr;
  }
  // An unmatched entry without content, id or time creates nothing.
  if (!e.content || !e.id || !e.time) return nullptr;
  (void)entry;
  auto message = std::dynamic_pointer_cast<THMessage>(
      SLCoreDataManager::sharedInstance().createAndAddDataByEntityName(THMessage::kEntityName));
  if (!message) return nullptr;
  message->setContent(*e.content);
  message->setDate(platform::Date(*e.time));
  message->setUin(e.uin);
  message->setIdentifier(*e.id);
  // Without a "localid", the client id falls back to the server id.
  message->setClientIdentifier(e.localid ? *e.localid : *e.id);
  message->setState(kTHMessageStateSent);
  message->setType(e.type);
  // The attachment comes from the last richval element, and the whole richval text is kept as its
  // param string.
  if (e.richval && !e.richval->empty()) {
    const Value list = THRichval::array(e.richval);
    if (!list.empty()) {
      if (auto attachment = THMessageParser::messageAttachmentWithSourceData(list.at(list.size() - 1), *e.richval)) {
        message->setAttachment(attachment);
      }
    }
  }
  const auto me = THAccount::uin();
  // The message is the owner's only when the account uin is known and equals the message's uin.
  message->isOwnerMessage = me && message->uin() && *message->uin() == *me;
  // The placeholder text replaces empty content only when there is no attachment.
  if (!message->attachment() && e.content->empty()) message->setContent(std::string(THMessageParser::kEmptyContent));
  return message;
}

}  // namespace

std::optional<double> THMessageParser::secondsWithObject(const Value& value) {
  const Value number = SNSConvertUtil::numberWithObject(value);
  // Examples: -1, NaN or a non-number give nothing, and 1.7e9 passes.
  if (number.isNull()) return std::nullopt;
  const double seconds = number.doubleValue();
  if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxServerSeconds) return std::nullopt;
  return seconds;
}

std::shared_ptr<THMessage> THMessageParser::messageWithSourceData(const Value& entry) {
  if (!entry.isDictionary()) return nullptr;
  const MessageParserEntry e = messageParserRead(entry);
  std::shared_ptr<THMessage> stored;
  // Without either id nothing is fetched. With only a "localid" and no match, the missing id makes
  // messageParserMake return null.
  if (e.localid || e.id) {
    std::vector<std::string> clients, servers;
    if (e.localid) clients.push_back(*e.localid);
    if (e.id) servers.push_back(*e.id);
    MessageParserMatcher matcher(THMessageDataBase::sharedDataBase()
                                     ->messagesMatchingClientIds(clients, servers)
                                     .value_or(THMessageDataBase::Messages{}));
    stored = matcher.find(e);
  }
  return messageParserMake(entry, e, stored);
}

std::shared_ptr<THMessageAttachment> THMessageParser::messageAttachmentWithSourceData(const Value& object,
                                                                                      const std::string& sourceString) {
  // Type and url must both read as text. An unknown type still creates an attachment of kind
  // kTHAttachmentNone.
  if (!object.isDictionary()) return nullptr;
  const auto type = SNSConvertUtil::stringWithObject(object["type"]);
  const auto url = SNSConvertUtil::stringWithObject(object["url"]);
  if (!type || !url) return nullptr;
  auto attachment = std::dynamic_pointer_cast<THMessageAttachment>(
      SLCoreDataManager::sharedInstance().createAndAddDataByEntityName(THMessageAttachment::kEntityName));
  if (!attachment) return nullptr;
  attachment->setUrl(*url);
  attachment->setParamString(sourceString);
  int32_t kind = kTHAttachmentNone;
  if (*type == "image") {
    kind = kTHAttachmentPicture;
  } else if (*type == "audio") {
    kind = kTHAttachmentVoice;
  } else if (*type == "emoji") {
    kind = kTHAttachmentBigEmoji;
  }
  attachment->setType(kind);
  return attachment;
}

THMessageParser::Messages THMessageParser::messagesWithSourceData(const Value& entries) {
  Messages out;
  if (!entries.isArray()) return out;
  // Entries past kMaxReplyMessages are neither read nor matched.
  const size_t count = std::min(entries.size(), kMaxReplyMessages);
  // One fetch for the whole reply: every stored message any entry could be.
  std::vector<MessageParserEntry> read;
  std::vector<std::string> clientIds, serverIds;
  read.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // A non-dictionary entry gets an empty slot, so read[i] stays aligned with entries.at(i).
    read.push_back(entries.at(i).isDictionary() ? messageParserRead(entries.at(i)) : MessageParserEntry{});
    if (read.back().localid) clientIds.push_back(*read.back().localid);
    if (read.back().id) serverIds.push_back(*read.back().id);
  }
  MessageParserMatcher matcher(THMessageDataBase::sharedDataBase()
                                   ->messagesMatchingClientIds(clientIds, serverIds)
                                   .value_or(THMessageDataBase::Messages{}));
  const auto installDate = THDateUtil::currentVersionInstallDate();
  for (size_t i = 0; i < count; ++i) {
    const Value& entry = entries.at(i);
    if (!entry.isDictionary()) continue;
    // Entries that matched a stored message come back null and are skipped here.
    auto message = messageParserMake(entry, read[i], matcher.find(read[i]));
    if (!message) continue;
    // Lets a duplicate entry later in the reply match this message instead of creating another.
    matcher.add(message);
    bool played = true;
    // Voice clips that came after this build was first used wait to be played.
    if (installDate && message->attachmentType() == kTHAttachmentVoice) {
      // With the install time at 1000, a clip dated 900 counts as played, while one dated 1000,
      // 1200 or undated waits. Without an install date, every message counts as played.
      played = message->date() && *installDate > *message->date();
    }
    message->setHasReadFlag(played);
    out.push_back(std::move(message));
  }
  // The sort is stable, so equal dates keep the reply's order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a->date().value_or(platform::Date()) < b->date().value_or(platform::Date());
  });
  return out;
}

void THMessageParser::parseSourceDataToReadMessageResponse(const Value& reply, THMessageServiceResponse& response) {
  // A missing or non-numeric "total" leaves totalMessageNum as it was.
  if (const Value total = SNSConvertUtil::numberWithObject(reply["total"]); !total.isNull()) {
    response.totalMessageNum = total.intValue();
  }
  if (const Value data = SNSConvertUtil::arrayWithObject(reply["data"]); !data.isNull()) {
    // Messages are replaced only when "data" can be read as an array.
    response.messages = messagesWithSourceData(data);
  }
}

void THMessageParser::parseSourceDataToSendResponse(const Value& reply, THMessageServiceResponse& response) {
  const Value data = SNSConvertUtil::dictionaryWithObject(reply["data"]);
  // Updates the last message already in response.messages, so the sent message must be placed
  // there before this call. The date changes only when "id" is present and "time" is valid.
  if (!data.isNull() && !response.messages.empty()) {
    if (auto id = SNSConvertUtil::stringWithObject(data["id"])) {
      const auto& message = response.messages.back();
      message->setIdentifier(*id);
      if (const auto time = secondsWithObject(data["time"])) message->setDate(platform::Date(*time));
    }
  }
  // The score is assigned even when "data" is missing.
  response.score = THScoreParser::scoreWithSourceData(reply);
}

void THMessageParser::parseSourceDataToDeleteResponse(const Value& reply, THMessageServiceResponse& response) {
  // A missing or non-numeric "totalcnt" leaves totalMessageNum unchanged.
  if (const Value total = SNSConvertUtil::numberWithObject(reply["totalcnt"]); !total.isNull()) {
    response.totalMessageNum = total.intValue();
  }
}
