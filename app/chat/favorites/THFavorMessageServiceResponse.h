#pragma once
// THFavorMessageServiceResponse: what the favourites service hands its callers: the code and
// message of the reply, the favourites a read added to the store (reply order), the favourites a
// reply names as removed, and the read's next sync date.

#include <memory>
#include <optional>
#include <vector>

#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/chat/favorites/THFavoriteMessage.h"
#include "platform/foundation/Date.h"

class THFavorMessageServiceResponse : public THBaseServiceResponse {
 public:
  using Messages = std::vector<std::shared_ptr<THFavoriteMessage>>;

  Messages messages;
  std::optional<Messages> messagesNeedDelete;
  std::optional<platform::Date> nextSyncDate;

  std::shared_ptr<THFavoriteMessage> lastMessage() const { return messages.empty() ? nullptr : messages.back(); }
};
