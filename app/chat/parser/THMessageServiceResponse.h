#pragma once
// THMessageServiceResponse: what the message services hand their callers: the code and reply of
// every service response, the parsed messages (for a send, the message that was sent), the
// "total" of a read reply or the "totalcnt" of a delete reply, where older history waits after a
// history reply, and the couple's score of a send.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/chat/model/THMessage.h"
#include "platform/foundation/Date.h"

class THScore;

class THMessageServiceResponse : public THBaseServiceResponse {
 public:
  std::vector<std::shared_ptr<THMessage>> messages;
  int32_t totalMessageNum = 0;
  // After a history reply: the date before which the server holds older messages (the oldest
  // second of the page, which a page never starts inside); none when the page held them all.
  std::optional<platform::Date> olderBefore;
  std::shared_ptr<THScore> score;
};
