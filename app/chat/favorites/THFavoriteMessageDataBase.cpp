/*
 * Keeps the couple's favourites and their attachments in the shared SNSCoreData store. It declares
 * both entities, makes new objects in the store's context, fetches favourites with a shared
 * live-state filter and newest-first date order, and deletes each favourite together with its
 * attachment. All fetches but earliestMessage go through one helper, which turns a missing context
 * or a failed fetch into an empty list. Removed favourites (state 1) stay in the store until
 * messagesNeedDelete hands them out, or drops them at once when they have no id.
 */
#include "app/chat/favorites/THFavoriteMessageDataBase.h"

#include <algorithm>

#include "SNSLib/CoreData/SNSCoreData.h"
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

// Made on first use by sharedDataBase and emptied by resetForTesting, after which the next
// sharedDataBase call makes a new instance.
platform::Immortal<std::shared_ptr<THFavoriteMessageDataBase>> gFavoriteMessageDataBase;

// Both clauses are there so that favourites whose state was never set count as live, along with
// those holding any state other than 1.
Predicate::Ptr favoriteDataBaseLive() {
  return Predicate::withFormat("messageState == nil OR messageState != %d",
                               {Value(int32_t{THFavoriteMessage::kStateRemoved})});
}

// A missing context and a failed fetch both give an empty list, so callers cannot tell either from
// an empty store. Without sortedNewestFirst the results come back in store order.
THFavoriteMessageDataBase::Messages favoriteDataBaseFetch(Predicate::Ptr predicate, bool sortedNewestFirst,
                                                          size_t limit = 0, size_t offset = 0) {
  auto context = SNSCoreData::sharedCoreData()->context();
  if (!context) return {};
  platform::FetchRequest request(THFavoriteMessage::kEntityName);
  if (predicate) request.setPredicate(std::move(predicate));
  if (sortedNewestFirst) request.setSortDescriptors({platform::SortDescriptor("date", false)});
  request.setFetchLimit(limit);
  request.setFetchOffset(offset);
  return context->fetch<THFavoriteMessage>(request).value_or(THFavoriteMessageDataBase::Messages{});
}

}  // namespace

// -1 stands for no attachment. An attachment with no stored kind also yields -1, through its own
// type().
int32_t THFavoriteMessage::attachmentType() const {
  auto a = attachment();
  return a ? a->type() : -1;
}

std::shared_ptr<THFavoriteMessageDataBase> THFavoriteMessageDataBase::sharedDataBase() {
  // Created on the first call and reused until resetForTesting clears it.
  if (!*gFavoriteMessageDataBase) *gFavoriteMessageDataBase = std::make_shared<THFavoriteMessageDataBase>();
  return *gFavoriteMessageDataBase;
}

void THFavoriteMessageDataBase::resetForTesting() { gFavoriteMessageDataBase->reset(); }

void THFavoriteMessageDataBase::addEntitiesToModel(platform::ManagedObjectModel& model) {
  // Returns early when the entity is already declared, so a second call on the same model adds
  // nothing.
  if (model.entityNamed(THFavoriteMessage::kEntityName)) return;
  auto& message = model.addEntity(THFavoriteMessage::kEntityName);
  message.setClass<THFavoriteMessage>();
  message.addAttribute("identifier", AttributeType::String).setIndexed(true);
  message.addAttribute("clientIdentifier", AttributeType::String);
  message.addAttribute("messageType", AttributeType::Integer64);
  message.addAttribute("content", AttributeType::String);
  message.addAttribute("uin", AttributeType::String);
  // date is indexed because every dated fetch below filters or sorts on it.
  message.addAttribute("date", AttributeType::Date).setIndexed(true);
  message.addAttribute("favorDate", AttributeType::Date);
  message.addAttribute("messageState", AttributeType::Integer64);
  // Each to-one relation names the other as its inverse, pairing one attachment with one
  // favourite.
  message.addToOne("attachment", THFavoriteMessageAttachment::kEntityName, "message");

  auto& attachment = model.addEntity(THFavoriteMessageAttachment::kEntityName);
  attachment.setClass<THFavoriteMessageAttachment>();
  attachment.addAttribute("url", AttributeType::String);
  attachment.addAttribute("paramString", AttributeType::String);
  attachment.addAttribute("attachmentType", AttributeType::Integer32);
  attachment.addToOne("message", THFavoriteMessage::kEntityName, "attachment");
}

std::shared_ptr<THFavoriteMessage> THFavoriteMessageDataBase::newFavoriteMessage() {
  // The object goes into the store's context at once. The result is null if what the store returns
  // is not a THFavoriteMessage.
  return std::dynamic_pointer_cast<THFavoriteMessage>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THFavoriteMessage::kEntityName));
}

std::shared_ptr<THFavoriteMessageAttachment> THFavoriteMessageDataBase::newFavoriteAttachment() {
  return std::dynamic_pointer_cast<THFavoriteMessageAttachment>(
      SNSCoreData::sharedCoreData()->objectWithEntityName(THFavoriteMessageAttachment::kEntityName));
}

THFavoriteMessageDataBase::Messages THFavoriteMessageDataBase::allFavoriteMessage() {
  return favoriteDataBaseFetch(nullptr, false);
}

THFavoriteMessageDataBase::Messages THFavoriteMessageDataBase::messagesWithoutDeleteStateOffset(int32_t offset,
                                                                                               int32_t fetchLimit) {
  // A limit of 0 or less returns nothing and never reaches the fetch, where 0 is what the
  // unbounded fetches pass. A negative offset is taken as 0. For example, offset 20 with limit 20
  // gives the 21st to 40th newest live favourites.
  if (fetchLimit <= 0) return {};
  return favoriteDataBaseFetch(favoriteDataBaseLive(), true, static_cast<size_t>(fetchLimit),
                               static_cast<size_t>(std::max(offset, 0)));
}

THFavoriteMessageDataBase::Messages THFavoriteMessageDataBase::messagesWithoutDeleteState() {
  return favoriteDataBaseFetch(favoriteDataBaseLive(), true);
}

THFavoriteMessageDataBase::Messages THFavoriteMessageDataBase::messagesBeforeDate(platform::Date date,
                                                                                 int32_t fetchLimit) {
  if (fetchLimit <= 0) return {};
  // The test is at or before, so a favourite dated exactly at date is returned too.
  auto before = Predicate::withFormat("date <= %@", {Value(date)});
  return favoriteDataBaseFetch(Predicate::andPredicate({favoriteDataBaseLive(), std::move(before)}), true,
                               static_cast<size_t>(fetchLimit));
}

THFavoriteMessageDataBase::Messages THFavoriteMessageDataBase::messagesWithDate(platform::Date date) {
  auto same = Predicate::withFormat("date == %@", {Value(date)});
  return favoriteDataBaseFetch(Predicate::andPredicate({favoriteDataBaseLive(), std::move(same)}), true);
}

std::shared_ptr<THFavoriteMessage> THFavoriteMessageDataBase::earliestMessage() {
  auto context = SNSCoreData::sharedCoreData()->context();
  if (!context) return nullptr;
  platform::FetchRequest request(THFavoriteMessage::kEntityName);
  // Gets the oldest live favourite by sorting the same filter by ascending date with a limit of 1.
  // It returns null with no store, on a failed fetch, or when no favourite is live.
  request.setPredicate(favoriteDataBaseLive());
  request.setSortDescriptors({platform::SortDescriptor("date", true)});
  request.setFetchLimit(1);
  auto found = context->fetch<THFavoriteMessage>(request);
  return found && !found->empty() ? found->front() : nullptr;
}

std::shared_ptr<THFavoriteMessage> THFavoriteMessageDataBase::lastestMessage() {
  // Gets the newest live favourite as the first result of the newest-first fetch limited to one.
  auto found = favoriteDataBaseFetch(favoriteDataBaseLive(), true, 1);
  return found.empty() ? nullptr : found.front();
}

THFavoriteMessageDataBase::Messages THFavoriteMessageDataBase::messagesNeedDelete() {
  // Fetches every removed favourite in store order, whatever its id.
  auto removed = favoriteDataBaseFetch(
      Predicate::withFormat("messageState == %d", {Value(int32_t{THFavoriteMessage::kStateRemoved})}), false);
  Messages out;
  for (const auto& m : removed) {
    const auto id = m->identifier();
    // A removed favourite with no id or an empty id is deleted now, with its attachment, and left
    // out of the result. The deletion is only written by the next save().
    if (!id || id->empty()) {
      deleteMessage(m);
    } else {
      out.push_back(m);
    }
  }
  return out;
}

void THFavoriteMessageDataBase::deleteMessage(const std::shared_ptr<THFavoriteMessage>& message) {
  // A null favourite is ignored.
  if (!message) return;
  auto core = SNSCoreData::sharedCoreData();
  // A favourite never leaves its attachment behind.
  if (auto attachment = message->attachment()) core->deleteObject(attachment);
  core->deleteObject(message);
}

void THFavoriteMessageDataBase::deleteMessages(const Messages& messages) {
  for (const auto& m : messages) deleteMessage(m);
}

// Goes through deleteMessage for each favourite, so each attachment is deleted as well.
void THFavoriteMessageDataBase::deleteAllMessages() { deleteMessages(messagesWithoutDeleteState()); }

// Saves the whole shared context, not only the favourites.
void THFavoriteMessageDataBase::save() { SNSCoreData::sharedCoreData()->save(); }
