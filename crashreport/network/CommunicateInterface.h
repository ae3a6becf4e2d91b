#pragma once
// CommunicateInterface: the SDK's transport engine. Wraps a request into its envelope, posts it
// over HTTP on the calling thread's run loop, watches the silence with a 1-second ticker (the
// allowance is 1.5 times the handler's until the first reply bytes, then 1 times), follows
// redirects only to upload hosts (re-posting the same bytes), and unwraps the reply. One exchange
// at a time; a handler's retries reuse it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "crashreport/network/CommunicateMethod.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Data.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLConnectionDelegate.h"

namespace platform {
class Timer;
}

class CommunicateInterface : public CommunicateMethod,
                             public platform::URLConnectionDelegate,
                             public std::enable_shared_from_this<CommunicateInterface> {
 public:
  // The largest reply body kept: replies are strategies and small packages; anything larger is
  // refused while it arrives (whatever it says of its cipher and compression).
  static constexpr size_t kMaxReplyBytes = 1024 * 1024;

  CommunicateInterface(std::string servUrl, std::string requestKey, std::string requestServant, std::string requestFunc,
                       int32_t zipAlg, int32_t encAlg, std::optional<std::string> encKey,
                       std::optional<std::string> encPubKey);
  ~CommunicateInterface() override;

  void communicateWithSeverAsync(const std::shared_ptr<NSRequestPackage>& request,
                                 std::weak_ptr<AnaCommunicationRequestDelegate> delegate, int32_t timeout) override;

  // The URL connection's events.
  std::optional<platform::URLRequest> connectionWillSendRequest(platform::URLConnection& connection,
                                                                const platform::URLRequest& request,
                                                                const platform::HTTPURLResponse& redirect) override;
  void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::HTTPURLResponse&) override;
  void connectionDidReceiveData(platform::URLConnection& connection, const platform::Data& data) override;
  void connectionDidFinishLoading(platform::URLConnection& connection) override;
  void connectionDidFailWithError(platform::URLConnection& connection, const platform::NetError& error) override;

  // Fields, read by the handler's report.
  std::string servUrl() const;
  bool isFinish() const;
  bool isRunning() const;
  bool isWiFi() const;
  int32_t upFlow() const;
  int32_t downFlow() const;
  double reqTime() const;
  double finishTime() const;
  int32_t nDoTimeOut() const;
  // The time-out the platform's request was given (seconds).
  int32_t requestTimeout() const;

 private:
  void tick();
  void stopTicker();
  void cancelConnection();
  void fail(const AnalyticsError& error);
  void endExchange();

  mutable std::recursive_mutex mutex_;
  std::string servUrl_;
  std::string requestServant_;
  std::string requestFunc_;
  std::string requestKey_;
  int32_t zipAlg_;
  int32_t encAlg_;
  std::optional<std::string> encKey_;
  std::optional<std::string> encPubKey_;
  bool isFinish_ = false;
  bool isRunning_ = false;
  std::weak_ptr<AnaCommunicationRequestDelegate> delegate_;
  std::optional<platform::Data> respData_;
  std::shared_ptr<platform::URLConnection> connection_;
  std::shared_ptr<platform::Timer> timer_;
  int32_t nTimeOut_ = 0;
  int32_t nDoTimeOut_ = 0;
  int32_t requestTimeout_ = 0;
  int32_t nTimeOutCount_ = 0;
  platform::MonoTime lastTraffic_{};
  bool cancelled_ = false;
  bool redirectRefused_ = false;
  double reqTime_ = 0;
  double finishTime_ = 0;
  bool isWiFi_ = false;
  int32_t upFlow_ = 0;
  int32_t downFlow_ = 0;
  platform::Data retryPostData_;
};
