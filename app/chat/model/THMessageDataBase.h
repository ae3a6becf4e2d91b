#pragma once
// THMessageDataBase: the one object through which the chat creates, finds, deletes and trims the
// couple's messages in the store of SNSCoreData (whichever couple's store is open). The store
// hands back the same object for the same row while that object is held, so the fields kept in
// memory (sizes, parsed attachments) survive between two fetches. Nothing is saved unless save()
// is called. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageAttachment.h"
#include "platform/foundation/Date.h"

namespace platform {
class ManagedObjectModel;
}

class THMessageDataBase {
 public:
  using Messages = std::vector<std::shared_ptr<THMessage>>;

  // What the store keeps when the app goes to the background.
  static constexpr size_t kKeepMessages = 400;

  static std::shared_ptr<THMessageDataBase> sharedDataBase();
  static void resetForTesting();
  // Declares the two entities (registered with SNSCoreData for the app's model).
  static void addEntitiesToModel(platform::ManagedObjectModel& model);

  std::shared_ptr<THMessage> newMessage();
  std::shared_ptr<THMessageAttachment> newAttachment();

  // Nothing on a fetch error or without a store.
  std::optional<Messages> allMessages();
  std::optional<Messages> messageWithFetchLimit(int32_t limit, int32_t offset, bool ascending);
  // Strictly earlier than the date, newest first.
  std::optional<Messages> messagesBeforeDate(platform::Date date, int32_t limit);
  // At or before the date, newest first (a page that goes on from messages of that date).
  std::optional<Messages> messagesUpToDate(platform::Date date, int32_t limit);
  std::optional<Messages> messagesWithState(int32_t state);
  std::shared_ptr<THMessage> messageWithIdentifier(const std::string& identifier);
  // The first stored message (in store order) whose client id equals the client id, or whose
  // server id equals the server id; "" never matches. Nothing when both are absent.
  std::shared_ptr<THMessage> messageWithClientId(const std::optional<std::string>& clientId,
                                                 const std::optional<std::string>& serverId);
  // The same for many entries at once: every stored message that any of the ids could match, in
  // store order (one fetch; the parser matches a whole reply with it).
  std::optional<Messages> messagesMatchingClientIds(const std::vector<std::string>& clientIds,
                                                    const std::vector<std::string>& serverIds);
  std::shared_ptr<THMessage> earliestMessage();
  std::shared_ptr<THMessage> latestMessage();
  // Deletes the attachment (when there is one) and the message.
  void deleteMessage(const std::shared_ptr<THMessage>& message);
  // Keeps the newest `keep` messages, deleting the older ones with their attachments, and logs
  // "remove message: <n>" when it deleted any. Messages not yet sent (sending, failed, or not
  // started) are kept whatever their age. Does not save.
  void checkAndRemoveOldMessages(size_t keep = kKeepMessages);
  // False when nothing could be written (no store, or the save failed).
  bool save();
};
