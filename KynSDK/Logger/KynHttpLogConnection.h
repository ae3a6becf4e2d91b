#pragma once
// KynHttpLogConnection: the HTTP connection of a log upload. Sends one packet as the body of a
// POST to "http://<address>:<port>" ("Content-Type" "application/octet-stream", "Host" the
// service's domain) and reports the send result (2 sent, 3 failed) and then, for a reply with a
// positive Content-Length and a body, the reply's bytes. A reply status from 400 to 599, a reply
// without a positive length, or a connection error is a failure. Callbacks come on the run loop
// of the thread that sent.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/net/URLConnectionDelegate.h"

namespace platform {
class URLConnection;
}

class KynHttpLogConnection : public platform::URLConnectionDelegate,
                             public std::enable_shared_from_this<KynHttpLogConnection> {
 public:
  static constexpr const char* kServiceHost = "kyn.twynhome.example";

  using SendResult = std::function<void(int32_t state, int64_t length, int32_t tag)>;
  using Received = std::function<void(const platform::Data& reply)>;

  static std::shared_ptr<KynHttpLogConnection> create(std::string address, uint16_t port);

  void setCallbacks(SendResult sendResult, Received received);
  // Cancels a transfer in progress and posts the bytes; answers 0.
  int32_t send(const platform::Data& packet, int32_t tag, double timeout);
  // Forgets the callbacks and stops the transfer.
  void clearDelegate();

  const std::string& address() const { return address_; }
  uint16_t port() const { return port_; }

  void connectionDidReceiveResponse(platform::URLConnection&, const platform::HTTPURLResponse& response) override;
  void connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) override;
  void connectionDidFinishLoading(platform::URLConnection&) override;
  void connectionDidFailWithError(platform::URLConnection&, const platform::NetError& error) override;

  KynHttpLogConnection(std::string address, uint16_t port);

 private:
  std::string address_;
  uint16_t port_;
  SendResult sendResult_;
  Received received_;
  std::shared_ptr<platform::URLConnection> connection_;
  int32_t tag_ = 0;
  int64_t sentLength_ = 0;
  int32_t status_ = 0;
  int64_t expectedLength_ = -1;
  platform::Data reply_;
};
