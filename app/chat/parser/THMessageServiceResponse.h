#pragma once
// THMessageServiceResponse: what the message services hand their callers: the code and reply of
// every service response, the parsed messages (for a send, the message that was sent), the
// "total" of a read reply or the "totalcnt" of a delete reply, and the couple's score of a send.

#include <cstdint>
#include <memory>
#include <vector>

#include "SNSLib/Service/THBaseServiceResponse.h"
#include "app/chat/model/THMessage.h"

class THScore;

class THMessageServiceResponse : public THBaseServiceResponse {
 public:
  std::vector<std::shared_ptr<THMessage>> messages;
  int32_t totalMessageNum = 0;
  std::shared_ptr<THScore> score;
};
