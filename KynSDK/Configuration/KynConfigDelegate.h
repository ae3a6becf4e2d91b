#pragma once
// KynConfigDelegate: the app's receiver of the server configuration map, told on the main thread
// after the network service applied its own entries.

#include "platform/foundation/Value.h"

class KynConfigDelegate {
 public:
  virtual ~KynConfigDelegate() = default;
  // Whether the delegate takes didGetConfigSuccess (an optional message of the delegate).
  virtual bool respondsToDidGetConfigSuccess() const { return true; }
  // The map: key text -> value bytes, plus "cookies" (text) when it came from a request.
  virtual void didGetConfigSuccess(const platform::Value& config) = 0;
};
