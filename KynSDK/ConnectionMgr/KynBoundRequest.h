#pragma once
// KynBoundRequest: a request of a connection's owner that is bound to one first-generation
// connection (its handshake or its heartbeat). The TCP transport cancels it when it disconnects;
// the owner's request classes implement it.

class KynBoundRequest {
 public:
  virtual ~KynBoundRequest() = default;
  virtual void cancelRequest() = 0;
};
