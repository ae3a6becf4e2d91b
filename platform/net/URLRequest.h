#pragma once
// platform::URLRequest: what a URL connection sends: URL, method, header fields (names compared
// without regard to case), body, time-out and cache policy. Cookies travel as a "Cookie" header.

#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

namespace platform {

// Header field names compare without regard to ASCII case.
struct HeaderNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using HTTPHeaderFields = std::map<std::string, std::string, HeaderNameLess>;

class URLRequest {
 public:
  // The phone's cache policies; loading never uses a local cache here, the value is kept for callers.
  enum CachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
    ReloadIgnoringLocalAndRemoteCacheData = 4,
  };
  static constexpr double kDefaultTimeoutInterval = 60.0;

  URLRequest() = default;
  explicit URLRequest(std::string url, CachePolicy policy = UseProtocolCachePolicy,
                      double timeoutInterval = kDefaultTimeoutInterval);

  const std::string& URL() const { return url_; }
  void setURL(std::string url) { url_ = std::move(url); }
  const std::string& HTTPMethod() const { return method_; }
  void setHTTPMethod(std::string method);
  const Data& HTTPBody() const { return body_; }
  void setHTTPBody(Data body) { body_ = std::move(body); }
  // Seconds without any traffic after which the load fails as timed out; 0 or less means the default.
  double timeoutInterval() const { return timeoutInterval_; }
  void setTimeoutInterval(double seconds);
  CachePolicy cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(CachePolicy policy) { cachePolicy_ = policy; }

  const HTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
  void setAllHTTPHeaderFields(HTTPHeaderFields fields) { headers_ = std::move(fields); }
  std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
  // Sets (or, with nullopt, removes) a field.
  void setValue(const std::optional<std::string>& value, const std::string& field);
  // Appends to a field, comma-separated.
  void addValue(const std::string& value, const std::string& field);

 private:
  std::string url_;
  std::string method_ = "GET";
  Data body_;
  double timeoutInterval_ = kDefaultTimeoutInterval;
  CachePolicy cachePolicy_ = UseProtocolCachePolicy;
  HTTPHeaderFields headers_;
};

}  // namespace platform
