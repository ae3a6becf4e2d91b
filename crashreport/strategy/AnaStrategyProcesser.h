#pragma once
// AnaStrategyProcesser: takes one kind of strategy reply into use; its key is the reply command.

#include <cstdint>
#include <memory>

#include "platform/foundation/Value.h"

class AnaStrategyProcesser {
 public:
  virtual ~AnaStrategyProcesser() = default;
  virtual int32_t getProcesserKey() const = 0;
  virtual bool processStrategy(const std::shared_ptr<platform::ValueObject>& strategy) = 0;
};
