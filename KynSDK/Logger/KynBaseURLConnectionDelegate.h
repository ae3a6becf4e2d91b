#pragma once
// KynBaseURLConnectionDelegate: told how a KynBaseURLConnection's request ended.

#include "platform/net/NetError.h"

class KynBaseURLConnectionDelegate {
 public:
  virtual ~KynBaseURLConnectionDelegate() = default;
  // The server answered (whatever the HTTP status).
  virtual void didConnectionFinished() = 0;
  virtual void didConnectionFailed(const platform::NetError& error) = 0;
};
