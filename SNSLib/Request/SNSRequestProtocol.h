#pragma once
// SNSRequestProtocol: one request as the request framework describes it (URL, method, parameters,
// cookies, network command, cache policy) and the bytes a loader sends for it. The base sends
// nothing; OrvoTransRequestProtocol renders the wrapped CGI request, and the HTTP loader reads the
// fields directly.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class SNSRequestProtocol {
 public:
  virtual ~SNSRequestProtocol() = default;

  // The cache identifier given with the request, else uriCachePath().
  std::string cacheIdentifier() const;
  void setCacheIdentifier(std::optional<std::string> v) { cacheIdentifier_ = std::move(v); }
  const std::optional<std::string>& method() const { return method_; }
  void setMethod(std::optional<std::string> v) { method_ = std::move(v); }
  int32_t cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(int32_t v) { cachePolicy_ = v; }
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> v) { url_ = std::move(v); }
  // A dictionary of parameters, or null.
  const platform::Value& param() const { return param_; }
  void setParam(platform::Value v) { param_ = std::move(v); }
  const std::optional<std::string>& cookies() const { return cookies_; }
  void setCookies(std::optional<std::string> v) { cookies_ = std::move(v); }
  const std::optional<std::string>& command() const { return command_; }
  void setCommand(std::optional<std::string> v) { command_ = std::move(v); }
  // Decides whether the HTTP loader follows a redirect to the given address; a refused redirect's
  // reply is the reply. None follows every redirect.
  using RedirectCheck = std::function<bool(const std::string& url)>;
  const RedirectCheck& redirectCheck() const { return redirectCheck_; }
  void setRedirectCheck(RedirectCheck v) { redirectCheck_ = std::move(v); }

  // "k=v" pairs joined by "&" in the dictionary's key order; keys and string values encoded as
  // URI components, other values through their description. "" without parameters.
  std::string paramString() const;
  // "<url or cache>_<POST|GET>_<paramString>".
  std::string uriCachePath() const;
  // The URL's host (with ":port" when it names one); "" when there is no URL or it does not parse.
  std::string host() const;
  // The URL after its scheme and authority (path and query); the URL itself when it does not parse.
  std::string path() const;

  // The bytes to send; the base has none.
  virtual std::optional<platform::Data> rawData() { return std::nullopt; }
  virtual std::optional<std::string> rawDataString() { return std::nullopt; }

 private:
  std::optional<std::string> cacheIdentifier_;
  std::optional<std::string> method_;
  int32_t cachePolicy_ = 0;
  std::optional<std::string> url_;
  platform::Value param_;
  std::optional<std::string> cookies_;
  std::optional<std::string> command_;
  RedirectCheck redirectCheck_;
};
