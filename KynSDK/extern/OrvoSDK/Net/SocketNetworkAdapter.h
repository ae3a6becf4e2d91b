#pragma once
// One connection interface over two carriers: an asynchronous TCP socket for binary packets, or
// one HTTP POST to "/cgi-bin/orvo_proxy_login" per request. The owner connects, writes a packet
// and reads N bytes with a tag, and hears the same four callbacks in both modes. The mode is not
// kept here: every call looks at the network type of the shared server list (0 binary, 1 HTTP),
// so switching the list switches the carrier of the next connect, write and read.
//
// HTTP mode: connect only prepares the request (to the host on the login HTTP port of
// OrvoSdkSettings, 80 unless set); write starts the POST and a reply timer of the write's
// time-out; the whole reply body is collected and serves the reads, the first one when the reply
// completes and later ones at once from inside readDataToLength. Failures end the load and reach
// the owner through onSocketDidDisconnectWithError with an error of kErrorDomain:
//   -185 "HTTP Response Timeout", -205 "HTTP Response Status Code : %d Error",
//   -241 "Do not have enough data, datalen=%d, readLen=%d" (also for a reply with no read pending),
// or with the connection's own error.
//
// A reply body longer than the adapter's reply limit (set at creation: the largest reply its
// owner can accept) is refused as it comes, before it is buffered: the load ends with the URL
// connection's DataLengthExceedsMaximum error (-1103).
//
// Everything runs on the main thread. Creating an adapter takes a reference on the shared
// platform information; destroying it disconnects and gives the reference back.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "KynSDK/extern/OrvoSDK/Net/SocketNetworkAdapterProtocol.h"
#include "platform/foundation/Data.h"
#include "platform/net/AsyncSocketDelegate.h"
#include "platform/net/NetError.h"
#include "platform/net/URLConnectionDelegate.h"
#include "platform/net/URLRequest.h"

namespace platform {
class AsyncSocket;
class Timer;
class URLConnection;
}  // namespace platform

class OrvoPlatformInfo;

class SocketNetworkAdapter : public platform::AsyncSocketDelegate,
                             public platform::URLConnectionDelegate,
                             public std::enable_shared_from_this<SocketNetworkAdapter> {
 public:
  static constexpr const char* kHttpPath = "/cgi-bin/orvo_proxy_login";
  static constexpr const char* kErrorDomain = "OrvoLoginSDKErrorDomain";
  static constexpr int32_t kHttpTimeoutError = -185;
  static constexpr int32_t kHttpStatusError = -205;
  static constexpr int32_t kHttpShortReplyError = -241;
  static constexpr size_t kReplyBufferCapacity = 1000;
  // The largest frame the account SDK speaks: the default reply limit.
  static constexpr size_t kDefaultMaxReplyLength = 0xFFFF;

  static std::shared_ptr<SocketNetworkAdapter> initWithDelegate(std::weak_ptr<SocketNetworkAdapterProtocol> delegate,
                                                                size_t maxReplyLength = kDefaultMaxReplyLength);
  ~SocketNetworkAdapter() override;
  SocketNetworkAdapter(const SocketNetworkAdapter&) = delete;
  SocketNetworkAdapter& operator=(const SocketNetworkAdapter&) = delete;

  void setDelegate(std::weak_ptr<SocketNetworkAdapterProtocol> delegate) { adapterDelegate_ = std::move(delegate); }
  std::shared_ptr<SocketNetworkAdapterProtocol> delegate() const { return adapterDelegate_.lock(); }

  // Binary: starts the socket's connect and answers its answer (true while a connect is already
  // under way). HTTP: prepares the POST and answers true at once, without traffic.
  bool connectToHost(const std::string& host, uint16_t port, double timeout, platform::NetError* error = nullptr);
  void writeData(const platform::Data& data, double timeout, int64_t tag);
  // Exactly `length` bytes, delivered in one onSocketDidReadData with the tag.
  void readDataToLength(uint32_t length, double timeout, int64_t tag);
  // Binary: the socket is connected. HTTP: a POST is running (from the write to the reply's end).
  bool isConnected() const;
  // Ends the socket or the POST and forgets pending reads; calls back nothing itself (a binary
  // socket's own close event follows). Reply bytes stay until the next reply head.
  void disconnect();

  // True when the shared server list is in HTTP mode.
  static bool isHttpMode();

  // What tests look at.
  const platform::URLRequest& urlRequest() const { return urlRequest_; }
  size_t bufferedReplyBytes() const { return rspData_.size(); }
  size_t pendingReadCount() const { return rspReadArray_.size(); }
  size_t maxReplyLength() const { return maxReplyLength_; }

  // platform::AsyncSocketDelegate
  void onSocketDidConnectToHost(platform::AsyncSocket&, const std::string& host, uint16_t port) override;
  void onSocketDidReadData(platform::AsyncSocket&, const platform::Data& data, int64_t tag) override;
  void onSocketDidDisconnectWithError(platform::AsyncSocket&, const platform::NetError& error) override;
  void onSocketDidDisconnect(platform::AsyncSocket&) override;

  // platform::URLConnectionDelegate
  void connectionDidReceiveResponse(platform::URLConnection& connection,
                                    const platform::HTTPURLResponse& response) override;
  void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
  void connectionDidFinishLoading(platform::URLConnection& connection) override;
  void connectionDidFailWithError(platform::URLConnection& connection, const platform::NetError& error) override;

  SocketNetworkAdapter();

 private:
  bool isCurrent(const platform::URLConnection& connection) const { return httpRequest_.get() == &connection; }
  void replyTimerFired();
  // Ends the load and tells the owner.
  void failHttp(const platform::NetError& error);
  static platform::NetError adapterError(int32_t code, std::string message);
  // Cuts the first `length` bytes of the reply and hands them over with the tag.
  void deliverFromBuffer(uint32_t length, int64_t tag);

  std::shared_ptr<platform::AsyncSocket> asyncSocket_;
  std::weak_ptr<SocketNetworkAdapterProtocol> adapterDelegate_;
  platform::URLRequest urlRequest_;
  std::string urlHost_;
  uint16_t urlPort_ = 80;
  std::shared_ptr<platform::URLConnection> httpRequest_;
  platform::Data rspData_;
  std::deque<std::pair<int64_t, uint32_t>> rspReadArray_;
  std::shared_ptr<platform::Timer> adapterTimer_;
  size_t maxReplyLength_ = kDefaultMaxReplyLength;
  // The shared platform information this object acquired: the one it gives back when it goes.
  std::shared_ptr<OrvoPlatformInfo> platformInfoHeld_;
};
