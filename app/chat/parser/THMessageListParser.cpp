/*
 * Builds the chat rows from messages and extends them one message at a time. Each time point's
 * numMessages counts the messages that follow it up to the next point. messageListAppendMessage
 * finds the open run's point with lastTimePointOfMessages and adds to its count.
 */
#include "app/chat/parser/THMessageListParser.h"

#include <algorithm>

namespace {

// A message without a date is sorted and compared by the default Date's time.
double messageListSeconds(const THMessage& m) { return m.date().value_or(platform::Date()).timeIntervalSince1970(); }

}  // namespace

THMessageRows THMessageListParser::messageListWithMessages(const std::vector<std::shared_ptr<THMessage>>& messages) {
  THMessageRows list;
  std::vector<std::shared_ptr<THMessage>> sorted;
  for (const auto& m : messages) {
    // Null messages are dropped before sorting.
    if (m) sorted.push_back(m);
  }
  if (sorted.empty()) return list;
  // A stable sort keeps the input order of messages with equal seconds.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return messageListSeconds(*a) < messageListSeconds(*b); });
  auto point = std::make_shared<THMessageTimePoint>(sorted.front()->date().value_or(platform::Date()));
  list.push_back(point);
  list.push_back(sorted.front());
  point->numMessages = 1;
  for (size_t i = 1; i < sorted.size(); ++i) {
    // The gap is measured from the previous message, not from the run's start. For times 0, 500,
    // 1000 and 1700, only 1700 opens a new point. A gap of exactly 600 stays in the run.
    if (messageListSeconds(*sorted[i]) - messageListSeconds(*sorted[i - 1]) > kTimePointGap) {
      point = std::make_shared<THMessageTimePoint>(sorted[i]->date().value_or(platform::Date()));
      list.push_back(point);
    }
    list.push_back(sorted[i]);
    ++point->numMessages;
  }
  return list;
}

// Scans from the end, so it returns the open run's point; null when the list holds none.
std::shared_ptr<THMessageTimePoint> THMessageListParser::lastTimePointOfMessages(const THMessageRows& list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (auto point = std::dynamic_pointer_cast<THMessageTimePoint>(*it)) return point;
  }
  return nullptr;
}

bool THMessageListParser::messageListAppendMessage(THMessageRows& list, const std::shared_ptr<THMessage>& message) {
  if (!message) return false;
  // Messages are compared by pointer, in a linear scan.
  if (std::find(list.begin(), list.end(), std::static_pointer_cast<platform::ValueObject>(message)) != list.end()) {
    return false;
  }
  const platform::Date date = message->date().value_or(platform::Date());
  auto startRun = [&] {
    auto point = std::make_shared<THMessageTimePoint>(date);
    point->numMessages = 1;
    list.push_back(point);
    list.push_back(message);
    return true;
  };
  // On an empty list, or after the loading marker, a run always starts whatever the gap.
  if (list.empty() || list.back() == THLoadingPlaceHolder::sharedPlaceHolder()) return startRun();
  auto last = std::dynamic_pointer_cast<THMessage>(list.back());
  // A last row that is a time point gives false and leaves the list unchanged.
  if (!last) return false;
  auto point = lastTimePointOfMessages(list);
  // A message dated earlier than the last one gives a negative gap and joins the run; it is not
  // reordered.
  if (!point || messageListSeconds(*message) - messageListSeconds(*last) > kTimePointGap) {
    point = std::make_shared<THMessageTimePoint>(date);
    list.push_back(point);
  }
  ++point->numMessages;
  list.push_back(message);
  return true;
}
