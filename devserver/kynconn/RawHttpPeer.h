#pragma once
// RawHttpPeer: a scripted HTTP peer for the raw HTTP stream and the HTTP connections' tests. For
// every request it reads the head (up to the blank line) and a body of its Content-Length, keeps
// the request's exact bytes, and plays the raw reply bytes its responder answers - which may be
// anything, valid HTTP or not. While holding, requests wait after being read until released, so
// tests can keep replies outstanding. A connection may carry several requests one after another.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "devserver/TcpServer.h"
#include "devserver/kynconn/PeerAction.h"
#include "platform/foundation/Data.h"

class RawHttpPeer : public TcpServer {
 public:
  static constexpr size_t kMaxHeadBytes = 64 * 1024;
  static constexpr size_t kMaxBodyBytes = 64 * 1024 * 1024;

  struct Request {
    platform::Data bytes;  // exactly as received: head, blank line and body
    platform::Data body;
    size_t index = 0;  // over all connections
  };
  using Responder = std::function<std::vector<PeerAction>(const Request& request)>;

  explicit RawHttpPeer(std::string name = "rawhttp", std::string host = "127.0.0.1", uint16_t port = 0);
  ~RawHttpPeer() override;

  void setResponder(Responder responder);
  // While holding, every request read waits before its reply.
  void setHolding(bool holding);
  // Lets the n longest-waiting requests answer.
  void release(size_t n = 1);
  // Requests read and waiting to answer.
  size_t heldCount() const;

  std::vector<Request> requests() const;
  size_t requestCount() const;

  // "HTTP/1.1 200 OK\r\nContent-Length:<n>\r\n\r\n" followed by the body.
  static platform::Data okReply(const platform::Data& body);

 protected:
  void serve(DevConnection& connection) override;

 private:
  // Waits while held; false when the connection must end.
  bool waitWhileHeld(DevConnection& connection, uint64_t ticket);

  mutable std::mutex mutex_;
  Responder responder_;
  bool holding_ = false;
  uint64_t nextTicket_ = 0;  // tickets handed to held requests, in arrival order
  uint64_t released_ = 0;    // tickets below this may answer
  size_t held_ = 0;
  std::vector<Request> requests_;
};
