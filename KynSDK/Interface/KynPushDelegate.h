#pragma once
// KynPushDelegate: a receiver of the messages the server pushes to the logged-in account, told on
// the main queue with the bytes of one message at a time, in the messages' time order.

#include "platform/foundation/Data.h"

class KynPushDelegate {
 public:
  virtual ~KynPushDelegate() = default;
  virtual void didPushArrived(const platform::Data& message) = 0;
};
