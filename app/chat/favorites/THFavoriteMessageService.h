#pragma once
// THFavoriteMessageService: the couple's favourites box on the server. Adds a chat message
// ("twyn_earwordbox_write" cmd 1), sends the removals made on this device (cmd 2, ids joined by
// "|") and reads the favourites 20 at a time ("twyn_earwordbox_read" cmd 3) into the local copy:
// a read of the first page replaces the live favourites (those waiting for their removal stay), a
// later page adds the ones not yet stored, and a removal the server confirms leaves the store.
// Every request carries its own caller's block, called once on the main thread with a
// THFavorMessageServiceResponse (code 0, the server's code, -404 when the transfer failed, or
// THBaseServiceResponse::kCancelledCode when the request was withdrawn before its answer); the
// store is saved after every answer. An answer that comes once the account, couple or store that
// asked is gone is answered as failed and touches nothing. Each screen makes its own service.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "SNSLib/Service/THBaseService.h"
#include "app/chat/favorites/THFavorMessageServiceResponse.h"
#include "app/chat/favorites/THFavoriteMessage.h"
#include "platform/foundation/Value.h"

class SNSResponseProtocol;
class THMessage;

class THFavoriteMessageService : public THBaseService, public std::enable_shared_from_this<THFavoriteMessageService> {
 public:
  using Block = std::function<void(const std::shared_ptr<THFavorMessageServiceResponse>&)>;
  enum class Kind { Add, Remove, Sync, LoadMore };

  static constexpr const char* kCommand = "twyn.cgireq.chat";
  static constexpr const char* kWriteCgi = "twyn_earwordbox_write";
  static constexpr const char* kReadCgi = "twyn_earwordbox_read";
  static constexpr const char* kSyncDateKeyPrefix = "th_fav_msg_sync_date_key";
  static constexpr const char* kEmptyContent = "[内容为空]";
  static constexpr int32_t kPageSize = 20;
  static constexpr int32_t kTransferFailedCode = -404;

  void addMessageToFavoriteWithBlock(const std::shared_ptr<THMessage>& message, Block block);
  void removeMessageFromFavoriteWithBlock(const std::shared_ptr<THFavoriteMessage>& message, Block block);
  void syncDeletedMessagesWithBlock(Block block);
  void syncMessagesWithBlock(Block block);
  // The page after the rows the screen shows (favourites, then the loading row while more may
  // come): asked of the server whenever the favourites shown fill whole pages; otherwise answered
  // at once with success and no favourites.
  void loadMoreMessagesWithLastMessages(size_t rowCount, Block block);
  void loadMoreMessagesWithIndex(int32_t index, Block block);

  // One answer of a request of the kind, with that request's block.
  void handleResponse(Kind kind, const std::shared_ptr<SNSResponseProtocol>& protocol, const Block& block);

  // The parameters of an add ("cmd" 1) for the message.
  static platform::Value addParameters(const THMessage& message);

 private:
  void send(Kind kind, const char* cgi, const char* method, const platform::Value& params, Block block);
};
