/*
 * Derives strings from a request's fields: a query-style parameter string, the cache path and
 * identifier built on it, and the URL's host and path. host() and path() both parse the URL with
 * platform::URL first; host() then cuts the authority out of the raw string so its letter case
 * survives.
 */
#include "SNSLib/Request/SNSRequestProtocol.h"

#include "SNSLib/Foundation/SLStringUtil.h"
#include "platform/foundation/URL.h"

// For {"q": "a&b"} this gives "q=a%26b"; a param that is not a dictionary, null included, gives
// "".
std::string SNSRequestProtocol::paramString() const {
  if (!param_.isDictionary()) return "";
  std::string out;
  for (const auto& [key, value] : param_.dictionary()) {
    if (!out.empty()) out += '&';
    out += SLStringUtil::encodeURIComponent(key.isString() ? key.string() : key.description());
    out += '=';
    out += value.isString() ? SLStringUtil::encodeURIComponent(value.string()) : value.description();
  }
  return out;
}

std::string SNSRequestProtocol::uriCachePath() const {
  // Any method other than exactly "POST", or none, counts as GET: url "u", method POST and {"k":
  // "v"} give "u_POST_k=v".
  return url_.value_or("cache") + "_" + (method_ == "POST" ? "POST" : "GET") + "_" + paramString();
}

std::string SNSRequestProtocol::cacheIdentifier() const {
  return cacheIdentifier_ ? *cacheIdentifier_ : uriCachePath();
}

std::string SNSRequestProtocol::host() const {
  if (!url_) return "";
  auto url = platform::URL::parse(*url_);
  if (!url || !url->hasAuthority()) return "";
  // The authority of the parsed URL as written (the URL value lower-cases the host).
  const size_t start = url_->find("://") + 3;
  const size_t end = url_->find_first_of("/?#", start);
  std::string authority = url_->substr(start, end == std::string::npos ? std::string::npos : end - start);
  const size_t at = authority.rfind('@');
  return at == std::string::npos ? authority : authority.substr(at + 1);
}

std::string SNSRequestProtocol::path() const {
  if (!url_) return "";
  auto url = platform::URL::parse(*url_);
  if (!url || !url->hasAuthority()) return *url_;
  std::string path = url->percentEncodedPath();
  if (path.empty()) path = "/";
  if (url->percentEncodedQuery()) path += "?" + *url->percentEncodedQuery();
  return path;
}
