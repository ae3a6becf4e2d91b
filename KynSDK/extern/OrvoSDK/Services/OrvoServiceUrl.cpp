/*
 * Splits a URL by hand: the scheme before the first "://", the host up to the first slash or
 * question mark with any port removed, and the query after the first question mark once the
 * fragment is cut off. Percent-decoding is left to the platform URL helper, followed by a UTF-8
 * check.
 */
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceUrl.h"

#include <cctype>

#include "KynSDK/extern/OrvoSDK/Util/OrvoText.h"
#include "platform/foundation/URL.h"

std::optional<OrvoServiceUrl> OrvoServiceUrl::parse(std::string_view text) {
  const size_t colon = text.find("://");
  // The scheme must be non-empty and may hold only letters, digits, '+', '-' and '.'.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  // Any byte at or below 0x20 anywhere in the text rejects it, spaces and tabs included.
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;  // blanks and controls
  }
  OrvoServiceUrl url;
  url.scheme_ = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 3);
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  const size_t end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, end);
  // The port is cut at the last colon: "h:8080" gives host "h".
  if (const size_t port = authority.rfind(':'); port != std::string_view::npos) authority = authority.substr(0, port);
  url.host_ = std::string(authority);
  if (const size_t q = rest.find('?'); q != std::string_view::npos) url.query_ = std::string(rest.substr(q + 1));
  return url;
}

std::optional<std::string> OrvoServiceUrl::percentDecode(std::string_view text) {
  auto out = platform::URL::percentDecode(text);
  if (!out || !orvoIsValidUtf8(*out)) return std::nullopt;
  return out;
}

std::optional<std::string> OrvoServiceUrl::lastComponent(std::string_view prefix) const {
  if (!query_) return std::nullopt;
  std::optional<std::string> found;
  std::string_view q = *query_;
  while (true) {
    const size_t amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    // A later match overwrites an earlier one: prefix "k=" over "k=1&uin=2&k=3" yields "3".
    if (part.substr(0, prefix.size()) == prefix) found = std::string(part.substr(prefix.size()));
    if (amp == std::string_view::npos) break;
    q = q.substr(amp + 1);
  }
  return found;
}
