#pragma once
// platform::HTTPURLResponse: the head of an HTTP reply as a URL connection reports it.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/URLRequest.h"

namespace platform {

class HTTPURLResponse {
 public:
  HTTPURLResponse() = default;
  HTTPURLResponse(std::string url, int32_t statusCode, HTTPHeaderFields headers, int64_t expectedContentLength)
      : url_(std::move(url)),
        statusCode_(statusCode),
        headers_(std::move(headers)),
        expectedContentLength_(expectedContentLength) {}

  const std::string& URL() const { return url_; }
  int32_t statusCode() const { return statusCode_; }
  const HTTPHeaderFields& allHeaderFields() const { return headers_; }
  std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
  // The declared body length, -1 when the reply declares none.
  int64_t expectedContentLength() const { return expectedContentLength_; }
  // The MIME type of "Content-Type" without parameters ("" when absent).
  std::string MIMEType() const;

  // The standard text of a status code, lower case ("not found"); "server error" for unknown 5xx.
  static std::string localizedStringForStatusCode(int32_t statusCode);

 private:
  std::string url_;
  int32_t statusCode_ = 0;
  HTTPHeaderFields headers_;
  int64_t expectedContentLength_ = -1;
};

}  // namespace platform
