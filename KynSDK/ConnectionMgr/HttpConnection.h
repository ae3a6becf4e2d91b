#pragma once
// HttpConnection_: the first-generation HTTP transport of the network service (used by its log
// upload): one packet per HTTP POST to "http://<address>:<port>" through the platform's URL
// loading, one exchange at a time. A reply with a positive Content-Length and a status below 400
// succeeds: the owner gets send result 2 with the packet's length, then the body; a reply without
// a length, a status of 400 to 599 or a transport error is send result 3. A new send cancels the
// exchange in flight without a report. Runs on the run loop of the thread that sends.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "KynSDK/ConnectionMgr/KynConnection.h"
#include "platform/net/URLConnectionDelegate.h"

namespace platform {
class URLConnection;
}

class HttpConnection_ : public KynConnection, public platform::URLConnectionDelegate {
 public:
  // The service's domain, named in every request's Host header.
  static constexpr const char* kServiceHost = "kyn.twynhome.example";
  static constexpr int32_t kMinimumTimeout = 60;

  // initWithAddress:port:
  static std::shared_ptr<HttpConnection_> create(std::string address, uint16_t port);
  HttpConnection_(std::string address, uint16_t port);
  ~HttpConnection_() override;

  int32_t connectionType() const override { return kProtocolHttp; }
  int32_t requestCount() const override { return 0; }
  // True only after an exchange succeeded.
  bool IsConnected() const override;
  // Opens nothing: a given host only changes the URL.
  void Connect(const char* host, int32_t port, double timeOut) override;
  // Posts the packet (cancelling the exchange in flight); always 0.
  int32_t send(platform::Data data, int32_t tag) override;
  void cancel();
  void clearDelegate() override;
  std::string className() const override { return "HttpConnection_"; }

  const std::string& urlString() const { return urlString_; }

  void connectionDidReceiveResponse(platform::URLConnection& connection,
                                    const platform::HTTPURLResponse& response) override;
  void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
  void connectionDidFinishLoading(platform::URLConnection& connection) override;
  void connectionDidFailWithError(platform::URLConnection& connection, const platform::NetError& error) override;

 private:
  void finishRequest(bool ok);

  std::string urlString_;
  std::shared_ptr<platform::URLConnection> connection_;
  int32_t tag_ = 0;
  platform::Data recvData_;
  int64_t expectDataLen_ = 0;
  int32_t connectState_ = 0;
  mutable std::recursive_mutex lock_;
  int32_t sendDataSize_ = 0;
};
