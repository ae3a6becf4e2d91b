#pragma once
// The rows of the chat list besides messages: THMessageTimePoint, the time header before a run of
// messages (the date of its first message and how many messages it groups), and
// THLoadingPlaceHolder, the one marker that older messages may still be loaded.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

class THMessageTimePoint : public platform::ValueObject {
 public:
  explicit THMessageTimePoint(platform::Date date) : date(date) {}
  std::string className() const override { return "THMessageTimePoint"; }

  platform::Date date;
  int32_t numMessages = 0;
};

class THLoadingPlaceHolder : public platform::ValueObject {
 public:
  static const std::shared_ptr<THLoadingPlaceHolder>& sharedPlaceHolder();
  std::string className() const override { return "THLoadingPlaceHolder"; }
};

// A chat list: messages, time points and the loading marker.
using THMessageRows = std::vector<std::shared_ptr<platform::ValueObject>>;
