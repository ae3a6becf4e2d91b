/*
 * Answers questions about a stored HTTP reply head: header values, the bare MIME type and a fixed
 * text for each status code.
 */
#include "platform/net/HTTPURLResponse.h"

namespace platform {

std::optional<std::string> HTTPURLResponse::valueForHTTPHeaderField(const std::string& field) const {
  // The match follows the key comparison of HTTPHeaderFields.
  auto it = headers_.find(field);
  if (it == headers_.end()) return std::nullopt;
  return it->second;
}

std::string HTTPURLResponse::MIMEType() const {
  auto type = valueForHTTPHeaderField("Content-Type");
  if (!type) return {};
  // Keeps what precedes the first ';' and drops trailing spaces: "text/html ; charset=utf-8" gives
  // "text/html". Leading spaces and letter case stay as sent; with no ';' the whole value is kept.
  std::string t = type->substr(0, type->find(';'));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Listed codes get their own text; other codes fall back to their hundreds class, so 299 gives
// "success" and 418 "client error". Anything outside 100 to 499 that is not listed, such as 599,
// 600 or a negative code, answers "server error".
std::string HTTPURLResponse::localizedStringForStatusCode(int32_t code) {
  switch (code) {
    case 100:
      return "continue";
    case 101:
      return "switching protocols";
    case 200:
      return "no error";
    case 201:
      return "created";
    case 202:
      return "accepted";
    case 203:
      return "non-authoritative information";
    case 204:
      return "no content";
    case 205:
      return "reset content";
    case 206:
      return "partial content";
    case 300:
      return "multiple choices";
    case 301:
      return "moved permanently";
    case 302:
      return "found";
    case 303:
      return "see other";
    case 304:
      return "not modified";
    case 305:
      return "needs proxy";
    case 307:
      return "redirected";
    case 400:
      return "bad request";
    case 401:
      return "unauthorized";
    case 402:
      return "payment required";
    case 403:
      return "forbidden";
    case 404:
      return "not found";
    case 405:
      return "method not allowed";
    case 406:
      return "unacceptable";
    case 407:
      return "proxy authentication required";
    case 408:
      return "request timed out";
    case 409:
      return "conflict";
    case 410:
      return "no longer exists";
    case 411:
      return "length required";
    case 412:
      return "precondition failed";
    case 413:
      return "request too large";
    case 414:
      return "requested URL too long";
    case 415:
      return "unsupported media type";
    case 416:
      return "requested range not satisfiable";
    case 417:
      return "expectation failed";
    case 500:
      return "internal server error";
    case 501:
      return "unimplemented";
    case 502:
      return "bad gateway";
    case 503:
      return "service unavailable";
    case 504:
      return "gateway timed out";
    case 505:
      return "unsupported version";
    default:
      break;
  }
  if (code >= 100 && code < 200) return "informational";
  if (code >= 200 && code < 300) return "success";
  // 307 is listed with the same text as this fallback.
  if (code >= 300 && code < 400) return "redirected";
  if (code >= 400 && code < 500) return "client error";
  return "server error";
}

}  // namespace platform
