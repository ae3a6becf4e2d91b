#pragma once
// THMessageListParser: the chat list: messages in date order, with a time point before the first
// message and before every message that comes more than 600 seconds after the one before it.

#include <memory>
#include <vector>

#include "app/chat/model/THMessage.h"
#include "app/chat/model/THMessageTimePoint.h"

class THMessageListParser {
 public:
  static constexpr double kTimePointGap = 600;

  static THMessageRows messageListWithMessages(const std::vector<std::shared_ptr<THMessage>>& messages);
  // Appends one message (with a new time point where one is due); false, changing nothing, for
  // null, a message already in the list, or a list that ends with a time point.
  static bool messageListAppendMessage(THMessageRows& list, const std::shared_ptr<THMessage>& message);
  static std::shared_ptr<THMessageTimePoint> lastTimePointOfMessages(const THMessageRows& list);
};
