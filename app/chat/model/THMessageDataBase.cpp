/*
 * Keeps the chat message store: it registers the message and attachment entities with the data
 * model, hands out one shared instance, and answers the chat's queries through one fetch helper
 * that filters, sorts by date, limits and offsets. Lookups by client or server id first narrow the
 * rows with an IN query, then pick the first row whose stored id is non-empty and equal to the
 * wanted one. Deleting a message deletes its attachment too, and the trim removes only sent
 * messages among the oldest. Neither deletion nor the trim calls save(), so the caller does that.
 */
#include "app/chat/model/THMessageDataBase.h"

#include <algorithm>

#include "SNSLib/CoreData/SNSCoreData.h"
#include "SNSLib/Foundation/SLConsole.h"
#include "platform/data/EntityDescription.h"
#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObjectModel.h"
#include "platform/data/Predicate.h"
#include "platform/data/SortDescriptor.h"
#include "platform/foundation/Immortal.h"

namespace {

using platform::AttributeType;
using platform::Predicate;
using platform::Value;

// The one shared store, made on first use by sharedDataBase and cleared by resetForTesting.
platform::Immortal<std::shared_ptr<THMessageDataBase>> gMessageDataBase;

// Gives nothing when the store has no context, so callers can tell "no store" from an empty
// result. A null predicate fetches every row. Sorting is by date alone, so the store decides the
// order of messages that share a date.
std::optional<THMessageDataBase::Messages> messageDataBaseFetch(Predicate::Ptr predicate, bool sorted,
                                                                bool ascending = true, size_t limit = 0,
                                                                size_t offset = 0) {
  auto context = SNSCoreData::sharedCoreData()->context();
  if (!context) return std::nullopt;
  platform::FetchRequest request(THMessage::kEntityName);
  if (predicate) request.setPredicate(std::move(predicate));
  if (sorted) request.setSortDescriptors({platform::SortDescriptor("date", ascending)});
  request.setFetchLimit(limit);
  request.setFetchOffset(offset);
  return context->fetch<THMessage>(request);
}

// An id matches only when both sides are present, the stored one is non-empty and the two are
// equal, so an empty stored id never matches, not even an empty wanted one.
bool messageDataBaseEquals(const std::optional<std::string>& stored, const std::optional<std::string>& wanted) {
  return stored && wanted && !stored->empty() && *stored == *wanted;
}

// Drops empty ids before they reach an IN list: {"", "a"} becomes ["a"], and a list of only empty
// strings becomes an empty array.
Value messageDataBaseTexts(const std::vector<std::string>& texts) {
  Value::Array out;
  for (const auto& t : texts) {
    if (!t.empty()) out.emplace_back(t);
  }
  return Value(std::move(out));
}

}  // namespace

std::shared_ptr<THMessageDataBase> THMessageDataBase::sharedDataBase() {
  // After resetForTesting, the next call makes a fresh instance.
  if (!*gMessageDataBase) *gMessageDataBase = std::make_shared<THMessageDataBase>();
  return *gMessageDataBase;
}

void THMessageDataBase::resetForTesting() {
  gMessageDataBase->reset();
}

void THMessageDataBase::addEntitiesToModel(platform::ManagedObjectModel& model) {
  // Registering twice adds nothing; the attachment entity is not checked on its own, so an
  // existing message entity skips it as well.
  if (model.entityNamed(THMessage::kEntityName)) return;
  auto& message = model.addEntity(THMessage::kEntityName);
  message.setClass<THMessage>();
  message.addAttribute("date", AttributeType::Date).setIndexed(true);
  // Both kinds are written as unsigned 32-bit numbers: a 64-bit column holds all of them.
  message.addAttribute("messageType", AttributeType::Integer64);
  message.addAttribute("identifier", AttributeType::String).setIndexed(true);
  message.addAttribute("clientIdentifier", AttributeType::String).setIndexed(true);
  message.addAttribute("stateType", AttributeType::Integer64);
  message.addAttribute("hasReadFlag", AttributeType::Boolean);
  message.addAttribute("content", AttributeType::String);
  message.addAttribute("uin", AttributeType::String);
  // The two to-one relations name each other as inverse, pairing one attachment with one message.
  message.addToOne("attachment", THMessageAttachment::kEntityName, "message");

  auto& attachment = model.addEntity(THMessageAttachment::kEntityName);
  attachment.setClass<THMessageAttachment>();
  attachment.addAttribute("url", AttributeType::String);
  attachment.addAttribute("attachmentType", AttributeType::Integer32);
  attachment.addAttribute("paramString", AttributeType::String);
  attachment.addToOne("message", THMessage::kEntityName, "attachment");
}

std::shared_ptr<THMessage> THMessageDataBase::newMessage() {
  // Null when the object made for the entity name is not a THMessage.
  return std::dynamic_pointer_cast<THMessage>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THMessage::kEntityName));
}

std::shared_ptr<THMessageAttachment> THMessageDataBase::newAttachment() {
  return std::dynamic_pointer_cast<THMessageAttachment>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THMessageAttachment::kEntityName));
}

std::optional<THMessageDataBase::Messages> THMessageDataBase::allMessages() {
  return messageDataBaseFetch(nullptr, false);
}

std::optional<THMessageDataBase::Messages> THMessageDataBase::messageWithFetchLimit(int32_t limit, int32_t offset,
                                                                                    bool ascending) {
  // A negative limit or offset is clamped to 0 before the size_t cast, so -5 becomes 0 and not a
  // huge count.
  return messageDataBaseFetch(nullptr, true, ascending, static_cast<size_t>(std::max(limit, 0)),
                              static_cast<size_t>(std::max(offset, 0)));
}

std::optional<THMessageDataBase::Messages> THMessageDataBase::messagesBeforeDate(platform::Date date, int32_t limit) {
  auto predicate = Predicate::withFormat("date < %@", {Value(date)});
  if (!predicate) return std::nullopt;
  // Newest first and strictly before date, so a message exactly at date is left out;
  // messagesUpToDate below includes it.
  return messageDataBaseFetch(std::move(predicate), true, false, static_cast<size_t>(std::max(limit, 0)));
}

std::optional<THMessageDataBase::Messages> THMessageDataBase::messagesUpToDate(platform::Date date, int32_t limit) {
  auto predicate = Predicate::withFormat("date <= %@", {Value(date)});
  if (!predicate) return std::nullopt;
  return messageDataBaseFetch(std::move(predicate), true, false, static_cast<size_t>(std::max(limit, 0)));
}

std::optional<THMessageDataBase::Messages> THMessageDataBase::messagesWithState(int32_t state) {
  // %K puts in the attribute name and %d the state; every matching row comes back, unsorted.
  auto predicate = Predicate::withFormat("%K == %d", {Value("stateType"), Value(state)});
  if (!predicate) return std::nullopt;
  return messageDataBaseFetch(std::move(predicate), false);
}

std::shared_ptr<THMessage> THMessageDataBase::messageWithIdentifier(const std::string& identifier) {
  auto predicate = Predicate::withFormat("identifier == %@", {Value(identifier)});
  // A predicate that cannot be built gives null, the same as no match; the limit of 1 fetches at
  // most one row.
  auto found = predicate ? messageDataBaseFetch(std::move(predicate), false, true, 1) : std::nullopt;
  return found && !found->empty() ? found->front() : nullptr;
}

std::optional<THMessageDataBase::Messages> THMessageDataBase::messagesMatchingClientIds(
    const std::vector<std::string>& clientIds, const std::vector<std::string>& serverIds) {
  const Value clients = messageDataBaseTexts(clientIds);
  const Value servers = messageDataBaseTexts(serverIds);
  // With no usable id this gives an empty list without querying, not a fetch with an empty OR.
  if (clients.empty() && servers.empty()) return Messages{};
  std::vector<Predicate::Ptr> either;
  // A row matches when its client id is in the client list or its server id is in the server list.
  if (!clients.empty()) either.push_back(Predicate::compare("clientIdentifier", Predicate::Operator::In, clients));
  if (!servers.empty()) either.push_back(Predicate::compare("identifier", Predicate::Operator::In, servers));
  return messageDataBaseFetch(Predicate::orPredicate(std::move(either)), false);
}

std::shared_ptr<THMessage> THMessageDataBase::messageWithClientId(const std::optional<std::string>& clientId,
                                                                  const std::optional<std::string>& serverId) {
  // Example: clientId "c1" with no serverId queries clientIdentifier IN ["c1"] only.
  if (!clientId && !serverId) return nullptr;
  std::vector<std::string> clients, servers;
  if (clientId) clients.push_back(*clientId);
  if (serverId) servers.push_back(*serverId);
  auto candidates = messagesMatchingClientIds(clients, servers);
  if (!candidates) return nullptr;
  // The query may return rows found by either id. The unsorted fetch order decides which one wins,
  // and the first row whose client or server id passes messageDataBaseEquals is returned.
  for (const auto& m : *candidates) {
    if (messageDataBaseEquals(m->clientIdentifier(), clientId) || messageDataBaseEquals(m->identifier(), serverId)) {
      return m;
    }
  }
  return nullptr;
}

std::shared_ptr<THMessage> THMessageDataBase::earliestMessage() {
  // Ascending with a limit of 1 gives the oldest message by date; null when the store is empty or
  // has no context.
  auto found = messageDataBaseFetch(nullptr, true, true, 1);
  return found && !found->empty() ? found->front() : nullptr;
}

std::shared_ptr<THMessage> THMessageDataBase::latestMessage() {
  auto found = messageDataBaseFetch(nullptr, true, false, 1);
  return found && !found->empty() ? found->front() : nullptr;
}

void THMessageDataBase::deleteMessage(const std::shared_ptr<THMessage>& message) {
  if (!message) return;
  auto core = SNSCoreData::sharedCoreData();
  // The attachment is deleted explicitly along with its message.
  if (auto attachment = message->attachment()) core->deleteObject(attachment);
  core->deleteObject(message);
}

void THMessageDataBase::checkAndRemoveOldMessages(size_t keep) {
  if (!SNSCoreData::sharedCoreData()->context()) return;
  auto context = SNSCoreData::sharedCoreData()->context();
  platform::FetchRequest count(THMessage::kEntityName);
  auto total = context->countForFetchRequest(count);
  // A failed count, or a total at or under keep, leaves the store alone. Example: a total of 1200
  // with keep 1000 fetches the 200 oldest.
  if (!total || *total <= keep) return;
  // Only the oldest ones are loaded: the rest of the store stays where it is.
  auto oldest = messageDataBaseFetch(nullptr, true, true, *total - keep);
  if (!oldest) return;
  size_t removed = 0;
  for (const auto& m : *oldest) {
    // A message not yet sent is the user's to resend: the trim never takes it.
    if (m->state() != kTHMessageStateSent) continue;
    // Of those 200, sending and failed ones stay and no newer sent message is taken instead, so
    // the store can stay above keep.
    deleteMessage(m);
    ++removed;
  }
  if (removed > 0) SLConsole::sllog("remove message: {}", removed);
}

bool THMessageDataBase::save() {
  // Gives the core's save result; nothing else in this file saves.
  return SNSCoreData::sharedCoreData()->save();
}
