#pragma once
// SNSURLLoader: the request framework's HTTP loader: one exchange on the platform's URL connection
// (GET with a query string, or a form-encoded POST, an optional Cookie header, a 100-second
// time-out). A redirect is followed unless the request's redirect check refuses its address; then
// the redirect reply is the reply. It completes when the body matches the declared length, or, for a 200 reply that
// declares none, with whatever came; anything else fails.

#include <cstdint>
#include <memory>
#include <optional>

#include "SNSLib/Request/SNSLoader.h"
#include "platform/net/URLConnectionDelegate.h"

namespace platform {
class Timer;
}

class SNSURLLoader : public SNSLoader,
                     public platform::URLConnectionDelegate,
                     public std::enable_shared_from_this<SNSURLLoader> {
 public:
  static constexpr double kTimeoutSeconds = 100.0;
  // The largest reply body taken; a longer one (declared or received) fails the exchange.
  static constexpr int64_t kMaxBodyBytes = 64ll * 1024 * 1024;

  SNSURLLoader();
  ~SNSURLLoader() override;

  int64_t bytesSended() const { return bytesSended_; }
  int64_t expectedBytesToSend() const { return expectedBytesToSend_; }
  int64_t bytesLoaded() const { return bytesLoaded_; }
  int64_t expectedBytesToLoad() const { return expectedBytesToLoad_; }
  // The cap on the reply body of this loader (kMaxBodyBytes unless set).
  void setMaxBodyBytes(int64_t bytes) { maxBodyBytes_ = bytes; }
  // The URL the last exchange went to (the query added for GET).
  const std::string& finalURL() const { return finalURL_; }

  // SNSLoader
  void sendDataWithProtocol(std::shared_ptr<SNSRequestProtocol> protocol) override;
  int32_t code() const override { return statusCode_; }
  void close() override;
  std::shared_ptr<SNSRequestProtocol> requestProtocol() const override { return request_; }
  int32_t uniqueIdentifier() const override { return loaderIndex_; }
  bool idle() const override { return idle_; }
  bool bodyRefused() const override { return bodyRefused_; }
  std::shared_ptr<SNSLoaderDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SNSLoaderDelegate> delegate) override { delegate_ = std::move(delegate); }

  void handleTimeout();

  // platform::URLConnectionDelegate
  std::optional<platform::URLRequest> connectionWillSendRequest(platform::URLConnection&,
                                                                const platform::URLRequest& request,
                                                                const platform::HTTPURLResponse&) override;
  void connectionDidReceiveResponse(platform::URLConnection&, const platform::HTTPURLResponse& response) override;
  void connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) override;
  void connectionDidSendBodyData(platform::URLConnection&, int64_t written, int64_t totalWritten,
                                 int64_t totalExpected) override;
  void connectionDidFinishLoading(platform::URLConnection&) override;
  void connectionDidFailWithError(platform::URLConnection&, const platform::NetError&) override;

 private:
  void stopTimer();
  void failNow();

  std::weak_ptr<SNSLoaderDelegate> delegate_;
  int32_t loaderIndex_ = 0;
  bool idle_ = true;
  bool bodyRefused_ = false;
  int64_t bytesSended_ = 0;
  int64_t expectedBytesToSend_ = 0;
  int64_t bytesLoaded_ = 0;
  int64_t expectedBytesToLoad_ = 0;
  std::shared_ptr<SNSRequestProtocol> request_;
  std::shared_ptr<platform::URLConnection> connection_;
  std::optional<platform::Data> data_;
  std::shared_ptr<platform::Timer> timeoutTimer_;
  int32_t statusCode_ = 0;
  bool declaredLength_ = false;
  std::string finalURL_;
  int64_t maxBodyBytes_ = kMaxBodyBytes;
};
