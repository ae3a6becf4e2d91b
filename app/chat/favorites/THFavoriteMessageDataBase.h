#pragma once
// THFavoriteMessageDataBase: the couple's favourites in the couple's store (whichever couple's
// store is open). "Live" favourites are those not removed by the user (state other than 1, or no
// state); fetches by date are newest first. A favourite leaves the store with its attachment.
// Nothing is saved unless save() is called. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/chat/favorites/THFavoriteMessage.h"
#include "app/chat/favorites/THFavoriteMessageAttachment.h"
#include "platform/foundation/Date.h"

namespace platform {
class ManagedObjectModel;
}

class THFavoriteMessageDataBase {
 public:
  using Messages = std::vector<std::shared_ptr<THFavoriteMessage>>;

  static std::shared_ptr<THFavoriteMessageDataBase> sharedDataBase();
  static void resetForTesting();
  // Declares the two entities (registered with SNSCoreData for the app's model).
  static void addEntitiesToModel(platform::ManagedObjectModel& model);

  std::shared_ptr<THFavoriteMessage> newFavoriteMessage();
  std::shared_ptr<THFavoriteMessageAttachment> newFavoriteAttachment();

  // Every favourite, live or removed, in store order (empty on error or without a store).
  Messages allFavoriteMessage();
  Messages messagesWithoutDeleteStateOffset(int32_t offset, int32_t fetchLimit);
  Messages messagesWithoutDeleteState();
  // Live favourites dated at or before the date.
  Messages messagesBeforeDate(platform::Date date, int32_t fetchLimit);
  Messages messagesWithDate(platform::Date date);
  std::shared_ptr<THFavoriteMessage> earliestMessage();
  std::shared_ptr<THFavoriteMessage> lastestMessage();
  // The removed favourites to send to the server; removed ones without an id never reached it and
  // are deleted here.
  Messages messagesNeedDelete();
  void deleteMessage(const std::shared_ptr<THFavoriteMessage>& message);
  // Each with its attachment.
  void deleteMessages(const Messages& messages);
  // Every live favourite goes; those waiting for their removal to be confirmed stay.
  void deleteAllMessages();
  void save();
};
