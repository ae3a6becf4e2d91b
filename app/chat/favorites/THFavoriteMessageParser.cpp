/*
 * Turns the favourites box's JSON replies, and chat messages, into favourite objects in the
 * store's context, checking each field's JSON kind before reading it. idText and secondsDate
 * normalise ids and times for every other method. Each parseSourceData method first records the
 * raw reply on the response, then stops unless "code" is the number 0. The removal and read
 * replies match ids against an in-memory index of the whole store, built once per reply, so each
 * entry costs one lookup.
 */
#include "app/chat/favorites/THFavoriteMessageParser.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "SNSLib/Service/THDateUtil.h"
#include "SNSLib/Foundation/SNSUUID.h"
#include "app/chat/favorites/THFavoriteMessageDataBase.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "app/chat/parser/THRichval.h"

namespace {

using platform::Value;

// false never counts as 0, because booleans are ruled out before the numeric test; 0 and 0.0 both
// count.
bool favoriteParserIsZero(const Value& v) { return v.isNumber() && !v.isBool() && v.doubleValue() == 0; }

bool favoriteParserCodeIsZero(const Value& reply) { return favoriteParserIsZero(reply["code"]); }

// Every favourite by id, the first of each id (one pass instead of a walk per entry).
std::unordered_map<std::string, std::shared_ptr<THFavoriteMessage>> favoriteParserIndex(
    const THFavoriteMessageParser::Messages& all) {
  std::unordered_map<std::string, std::shared_ptr<THFavoriteMessage>> index;
  index.reserve(all.size());
  for (const auto& m : all) {
    // Favourites with no identifier are not indexed, so they can never match a reply entry.
    if (auto id = m->identifier()) index.emplace(*id, m);
  }
  return index;
}

}  // namespace

std::optional<std::string> THFavoriteMessageParser::idText(const Value& v) {
  std::optional<std::string> text;
  if (v.isString()) {
    text = v.string();
  } else if (v.isNumber() && !v.isBool()) {
    // For example, 42 gives "42", a finite non-integral number gives its description text, and
    // true, NaN or an object give nothing.
    if (v.isIntegral()) {
      text = std::to_string(v.int64Value());
    } else if (std::isfinite(v.doubleValue())) {
      text = v.description();
    }
  }
  // A string one byte over kMaxIdBytes is dropped entirely, not truncated.
  if (text && text->size() > kMaxIdBytes) return std::nullopt;
  return text;
}

std::optional<platform::Date> THFavoriteMessageParser::secondsDate(const Value& v) {
  if (!v.isNumber() || v.isBool()) return std::nullopt;
  // Integral numbers go through int64; for example, 90 gives a date 90 seconds after 1970.
  if (v.isIntegral()) return platform::Date(static_cast<double>(v.int64Value()));
  const double d = v.doubleValue();
  // Beyond ±2^53 seconds a number is no date.
  if (!std::isfinite(d) || std::fabs(d) > 9007199254740992.0) return std::nullopt;
  // Fractions are cut toward zero: 12.9 gives 12 seconds and -12.9 gives -12.
  return platform::Date(std::trunc(d));
}

std::shared_ptr<THFavoriteMessageAttachment> THFavoriteMessageParser::favoriteAttachmentWithSourceData(
    const Value& source) {
  if (!source.isDictionary()) return nullptr;
  const Value& type = source["type"];
  const Value& url = source["url"];
  // type must be a string or a non-boolean number. Anything else, including a missing type, drops
  // the attachment.
  if (!type.isString() && !(type.isNumber() && !type.isBool())) return nullptr;
  auto urlText = idText(url);
  // idText rejects strings longer than kMaxIdBytes, so a string url is taken whole here at any
  // length, while a numeric url becomes its decimal text.
  if (!urlText && url.isString()) urlText = url.string();
  if (!urlText) return nullptr;
  // A numeric type is compared as its description text, so it can never equal the names below and
  // ends up as -1.
  const std::string kind = type.isString() ? type.string() : type.description();
  // paramString is left for the caller to set.
  auto attachment = THFavoriteMessageDataBase::sharedDataBase()->newFavoriteAttachment();
  if (!attachment) return nullptr;
  attachment->setUrl(*urlText);
  // "pic" and "image" map to 0, "audio" maps to 1, and anything else maps to -1.
  attachment->setAttachmentType(kind == "pic" || kind == "image" ? 0 : kind == "audio" ? 1 : -1);
  return attachment;
}

std::shared_ptr<THFavoriteMessage> THFavoriteMessageParser::favoriteMessageWithSourceData(const Value& source) {
  // The favourite is made in the store first and then filled field by field. No field is required,
  // so a source with none of them still leaves an empty favourite in the context.
  auto message = THFavoriteMessageDataBase::sharedDataBase()->newFavoriteMessage();
  if (!message) return nullptr;
  const Value& author = source["author"];
  // Only a numeric author is kept; a string author is ignored.
  if (author.isNumber() && !author.isBool()) message->setUin(idText(author));
  const Value& type = source["type"];
  if (type.isNumber() && !type.isBool()) message->setType(type.intValue());
  if (auto date = secondsDate(source["ts"])) message->setDate(*date);
  if (auto id = idText(source["id"])) {
    message->setIdentifier(*id);
    // A favourite read from the server uses its server id as its client id too.
    message->setClientIdentifier(*id);
  }
  const Value& content = source["content"];
  // A numeric content is kept as its decimal text.
  if (content.isString()) {
    message->setContent(content.string());
  } else if (auto text = idText(content)) {
    message->setContent(*text);
  }
  const Value& richval = source["richval"];
  if (richval.isString() && !richval.string().empty()) {
    // Only the last element of the richval list is read for the attachment, while the whole
    // richval text is kept as its paramString.
    const Value last = THRichval::lastElement(richval.string());
    if (last.isDictionary()) {
      if (auto attachment = favoriteAttachmentWithSourceData(last)) {
        attachment->setParamString(richval.string());
        message->setAttachment(attachment);
      }
    }
  }
  return message;
}

std::shared_ptr<THFavoriteMessageAttachment> THFavoriteMessageParser::favoriteAttachmentWithAttachment(
    const THMessageAttachment& attachment) {
  // Copies the address, the richval text and the kind into a new store object.
  auto copy = THFavoriteMessageDataBase::sharedDataBase()->newFavoriteAttachment();
  if (!copy) return nullptr;
  copy->setUrl(attachment.url());
  copy->setParamString(attachment.paramString());
  copy->setAttachmentType(attachment.attachmentType());
  return copy;
}

std::shared_ptr<THFavoriteMessage> THFavoriteMessageParser::favoriteMessageWithMessage(const THMessage& message) {
  auto favorite = THFavoriteMessageDataBase::sharedDataBase()->newFavoriteMessage();
  if (!favorite) return nullptr;
  favorite->setIdentifier(message.identifier());
  if (auto type = message.messageType()) favorite->setMessageType(static_cast<int64_t>(*type));
  favorite->setContent(message.content());
  favorite->setUin(message.uin());
  favorite->setDate(message.date());
  favorite->setFavorDate(THDateUtil::serverDate());
  // clientIdentifier gets a fresh UUID here, unlike favourites read from the server, where it
  // equals the server id.
  favorite->setClientIdentifier(SNSUUID::UUID());
  if (auto attachment = message.attachment()) favorite->setAttachment(favoriteAttachmentWithAttachment(*attachment));
  return favorite;
}

void THFavoriteMessageParser::parseSourceDataToAddResponse(const Value& reply, THFavorMessageServiceResponse& response) {
  response.setSourceData(reply);
  if (!favoriteParserCodeIsZero(reply) || !reply["data"].isDictionary()) return;
  if (auto newId = idText(reply["newid"])) {
    // newid goes onto the response's last favourite. If the response holds no favourites, nothing
    // changes.
    if (auto last = response.lastMessage()) last->setIdentifier(*newId);
  }
}

void THFavoriteMessageParser::parseSourceDataToRemoveResponse(const Value& reply,
                                                              THFavorMessageServiceResponse& response) {
  response.setSourceData(reply);
  if (!favoriteParserCodeIsZero(reply) || !reply["data"].isDictionary()) return;
  const Value& retmap = reply["data"]["retmap"];
  if (!retmap.isArray()) return;
  // The index covers every favourite, removed or not, since confirmations are for favourites
  // already marked removed.
  const auto index = favoriteParserIndex(THFavoriteMessageDataBase::sharedDataBase()->allFavoriteMessage());
  Messages confirmed;
  const size_t n = std::min(retmap.size(), kMaxReplyEntries);
  for (size_t i = 0; i < n; ++i) {
    const Value& entry = retmap.at(i);
    // Only entries whose retcode is the number 0 are confirmed; all other entries leave their
    // favourites untouched.
    if (!favoriteParserIsZero(entry["retcode"])) continue;
    auto id = idText(entry["srcid"]);
    if (!id) continue;
    auto found = index.find(*id);
    if (found == index.end()) continue;
    // An id named twice is removed once.
    if (std::find(confirmed.begin(), confirmed.end(), found->second) == confirmed.end()) {
      confirmed.push_back(found->second);
    }
  }
  // Set even when empty, so once retmap was an array the caller sees an empty list rather than
  // none.
  response.messagesNeedDelete = std::move(confirmed);
}

void THFavoriteMessageParser::parseSourceDataToSyncResponse(const Value& reply,
                                                            THFavorMessageServiceResponse& response) {
  response.setSourceData(reply);
  if (!favoriteParserCodeIsZero(reply)) return;
  // The store as it was before this reply: an id listed twice in the reply is added twice.
  const auto index = favoriteParserIndex(THFavoriteMessageDataBase::sharedDataBase()->allFavoriteMessage());
  const Value& data = reply["data"];
  if (data.isDictionary()) {
    Messages added;
    const Value& earwords = data["earwords"];
    if (earwords.isArray()) {
      const size_t n = std::min(earwords.size(), kMaxReplyEntries);
      for (size_t i = 0; i < n; ++i) {
        const Value& entry = earwords.at(i);
        if (!entry.isDictionary()) continue;
        auto id = idText(entry["id"]);
        // An entry whose id is already in the store is skipped, while an entry without a usable id
        // is always added.
        if (id && index.count(*id)) continue;
        if (auto favorite = favoriteMessageWithSourceData(entry)) added.push_back(std::move(favorite));
      }
    }
    // Replaced only when data is an object; otherwise messages keeps what it had.
    response.messages = std::move(added);
  }
  const Value& syncdata = reply["syncdata"];
  // syncdata names favourites already in the store. Those found are handed back in
  // messagesNeedDelete in reply order, duplicates included.
  if (syncdata.isArray()) {
    Messages named;
    const size_t n = std::min(syncdata.size(), kMaxReplyEntries);
    for (size_t i = 0; i < n; ++i) {
      auto id = idText(syncdata.at(i)["id"]);
      if (!id) continue;
      auto found = index.find(*id);
      if (found != index.end()) named.push_back(found->second);
    }
    response.messagesNeedDelete = std::move(named);
  }
  // Set only when newnextts is a usable number; otherwise nextSyncDate stays as it was.
  if (auto next = secondsDate(reply["newnextts"])) response.nextSyncDate = *next;
}

std::shared_ptr<THFavoriteMessage> THFavoriteMessageParser::messageInArray(const Messages& messages,
                                                                           const std::string& identifier) {
  // A linear scan that returns the first match and skips null entries. A favourite without an
  // identifier never matches, because an empty optional differs from any string.
  for (const auto& m : messages) {
    if (m && m->identifier() == identifier) return m;
  }
  return nullptr;
}
