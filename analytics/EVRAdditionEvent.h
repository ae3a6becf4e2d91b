#pragma once
// EVRAdditionEvent (type 1001): the user's account number, read from EVRConfig.

#include "analytics/EVREvent.h"

class EVRAdditionEvent : public EVREvent {
 public:
  int32_t getType() const override { return 1001; }
  void encode(platform::Value& json) override;
};
