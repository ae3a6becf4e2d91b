#pragma once
// THMessageService: the chat's reads from the server: the sync of new messages since the couple's
// stored sync time ("twyn_chat_getmsg" cmd "6"), older messages (from the store first, then cmd
// "1") and the server-side delete of one message ("twyn_whisper_del"). Every request carries its
// own caller's block, so overlapping callers are each answered once by their own reply. Blocks
// run on the main thread with a THMessageServiceResponse (code 0, -404 for a failed transfer,
// THBaseServiceResponse::kCancelledCode for a request withdrawn at a relogin, or the server's
// code). Each owner makes its own service. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SNSLib/Request/SNSRequestServiceDelegate.h"
#include "SNSLib/Service/THBaseService.h"
#include "app/chat/model/THMessage.h"
#include "app/chat/parser/THMessageServiceResponse.h"
#include "app/shell/THRequestOwner.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

// What a request carries to its reply: whose request it is (account and couple), and for a sync
// the messages of the windows before and the date synced up to.
struct THMessageSyncRounds {
  std::vector<std::shared_ptr<THMessage>> messages;
  std::optional<platform::Date> until;
  THRequestOwner owner;
  int32_t round = 0;
};

class THMessageService : public THBaseService, public std::enable_shared_from_this<THMessageService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THMessageServiceResponse>&)>;

  static constexpr const char* kCommand = "twyn.cgireq.chat";
  static constexpr const char* kGetCgi = "twyn_chat_getmsg";
  static constexpr const char* kDeleteCgi = "twyn_whisper_del";
  static constexpr const char* kSyncTimeKeyPrefix = "th_last_message_update_date";
  static constexpr const char* kNewMessageReceivedNotification = "__THNewMessageReceivedNotification";
  static constexpr const char* kReceivedNumChangedNotification = "__THMessageReceivedNumChangedNotification";
  static constexpr int32_t kTransferFailedCode = -404;
  static constexpr int32_t kServerPageSize = 50;
  static constexpr int32_t kHistoryFetchLimit = 30;
  // The most windows one sync asks for in a row (each window short of what the server holds asks
  // for the next).
  static constexpr int32_t kMaxSyncRounds = 20;
  // The most history pages one page of the screen asks for in a row.
  static constexpr int32_t kMaxHistoryRounds = 20;

  using SyncRounds = THMessageSyncRounds;

  // Older messages before the date: from the store when it has `limit` of them, else after
  // history fetches, answered from the store again (code 0). The history starts with the whole of
  // the oldest stored second and goes on page by page (each strictly before the oldest second of
  // the one before) until the store has the messages asked for, the server has no older ones, a
  // fetch fails, or kMaxHistoryRounds pages were asked for.
  void messagesBeforeDate(platform::Date date, int32_t limit, Block block);
  // The page before a list whose oldest shown messages, `shownAtDate` of them, share the date:
  // up to limit + shownAtDate messages at or before the date (from the store, else after history
  // fetches as above), so that messages sharing that date are reached too; the caller drops the
  // shown ones.
  void messagesForPageBefore(platform::Date date, size_t shownAtDate, int32_t limit, Block block);
  void loadMessagesBeforeDate(platform::Date date, int32_t limit, Block block);
  // Nothing is sent (and the block never runs) without a logged-in account or the couple's key.
  void loadNewMessagesToDate(platform::Date date, Block block);
  void removeMessageWithMessage(const std::shared_ptr<THMessage>& message, Block block);

  // The reply of one of this service's requests, with that request's block.
  void handleResponse(const std::shared_ptr<SNSResponseProtocol>& protocol, Block block, SyncRounds rounds = {});

  // The stored sync time's key for the current couple; nothing without a house key.
  static std::optional<std::string> syncTimeKey();

 private:
  // What a page reads from the store, newest first.
  using PageRead = std::function<std::vector<std::shared_ptr<THMessage>>()>;

  void send(const char* cgi, const char* method, const platform::Value& params, Block block, SyncRounds rounds = {});
  // The page from the store when it holds `wanted`, else after history pages before `end`.
  void pageFromStoreOrHistory(platform::Date end, int32_t wanted, PageRead read, Block block);
  void historyRound(platform::Date before, int32_t wanted, int32_t round, PageRead read, Block block);
  void syncRound(platform::Date date, Block block, SyncRounds rounds);
  // The sync's one answer: the block, the new-message notification and (once caught up) the
  // cleared unread count.
  void finishSync(const std::shared_ptr<THMessageServiceResponse>& response, Block block, SyncRounds rounds,
                  bool caughtUp);
};
