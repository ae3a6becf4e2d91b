#pragma once
// What the owner of a SocketNetworkAdapter hears, the same calls whether the adapter carries
// binary packets on a TCP socket or one HTTP POST per request. Called on the main thread; in HTTP
// mode onSocketDidReadData may be called from inside the owner's own readDataToLength call.

#include <cstdint>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/net/NetError.h"

class SocketNetworkAdapter;

class SocketNetworkAdapterProtocol {
 public:
  virtual ~SocketNetworkAdapterProtocol() = default;
  // Binary: the socket connected. HTTP: the reply head arrived (the request's host and port).
  virtual void onSocketDidConnectToHost(SocketNetworkAdapter& adapter, const std::string& host, uint16_t port) = 0;
  // A read is complete: exactly the bytes it asked for, with its tag.
  virtual void onSocketDidReadData(SocketNetworkAdapter& adapter, const platform::Data& data, int64_t tag) = 0;
  // The connection failed or broke (time-outs included).
  virtual void onSocketDidDisconnectWithError(SocketNetworkAdapter& adapter, const platform::NetError& error) = 0;
  // Binary only: the socket closed without an error.
  virtual void onSocketDidDisconnect(SocketNetworkAdapter& adapter) = 0;
};
