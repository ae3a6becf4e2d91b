#pragma once
// KynBaseURLConnection: the small HTTP client of the statistics reports. One request at a time;
// a new request drops the previous one. Requests ignore local and remote caches, send no cookies
// and time out after 120 seconds; the platform's ordinary certificate checks apply. Results reach
// the delegate on the run loop of the thread that started the request.

#include <memory>
#include <optional>
#include <string>

#include "KynSDK/Logger/KynBaseURLConnectionDelegate.h"
#include "platform/foundation/Data.h"
#include "platform/net/URLConnectionDelegate.h"

namespace platform {
class URLConnection;
class URLRequest;
}  // namespace platform

class KynBaseURLConnection : public platform::URLConnectionDelegate,
                             public std::enable_shared_from_this<KynBaseURLConnection> {
 public:
  static constexpr double kTimeout = 120.0;
  static constexpr const char* kMultipartBoundary = "0194784892923";

  static std::shared_ptr<KynBaseURLConnection> create(std::weak_ptr<KynBaseURLConnectionDelegate> delegate);

  // The statistics form: a compressed form body.
  void post(const std::string& url, const platform::Data& bodyData);
  void get(const std::string& url);
  // A text body sent as UTF-8.
  void postBody(const std::string& url, const std::string& body);
  void postData(const std::string& url, const platform::Data& data);
  void cancel();

  const std::string& requestURL() const { return requestURL_; }
  int statusCode() const { return statusCode_; }
  const platform::Data& buf() const { return buf_; }
  bool isLoading() const { return connection_ != nullptr; }

  // Escapes what a URL cannot hold as is (UTF-8 bytes, spaces, quotes...); "%" stays.
  static std::string escapeURL(const std::string& url);

  void connectionDidReceiveResponse(platform::URLConnection&, const platform::HTTPURLResponse& response) override;
  void connectionDidReceiveData(platform::URLConnection&, const platform::Data& data) override;
  void connectionDidFinishLoading(platform::URLConnection&) override;
  void connectionDidFailWithError(platform::URLConnection&, const platform::NetError& error) override;

  explicit KynBaseURLConnection(std::weak_ptr<KynBaseURLConnectionDelegate> delegate);

 private:
  void start(platform::URLRequest request);

  std::weak_ptr<KynBaseURLConnectionDelegate> delegate_;
  std::string requestURL_;
  std::shared_ptr<platform::URLConnection> connection_;
  platform::Data buf_;
  int statusCode_ = 0;
};
