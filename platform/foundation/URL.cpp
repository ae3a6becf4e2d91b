/*
 * Parses, builds and tests URLs. Path, query, fragment and user info are stored percent-encoded as
 * written, and the accessors decode them, leniently except in filePath. parse splits the text from
 * left to right: the scheme at the first colon, then the fragment at the first '#', the query at
 * the first '?' and, after "//", the authority up to the next slash. The setters encode what they
 * store, and string() reassembles the parts. hostIsIn, isSecureOrLoopback and isSafePathComponent
 * answer policy questions on the stored, lowercased host and on file names.
 */
#include "platform/foundation/URL.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

template <typename Keep>
std::string encode(std::string_view text, Keep keep) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (keep(c)) {
      out.push_back(c);
    } else {
      auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

// Escapes are well formed and every character is printable ASCII.
bool validPart(std::string_view part) {
  for (size_t i = 0; i < part.size(); ++i) {
    auto c = static_cast<unsigned char>(part[i]);
    // Controls, space, DEL and every byte from 0x80 up are refused, so non-ASCII text must come in
    // escaped.
    if (c <= 0x20 || c >= 0x7F) return false;
    if (c == '%') {
      // A '%' needs two hex digits after it: "%4" at the end or "%G1" fails.
      if (i + 2 >= part.size() || hexValue(part[i + 1]) < 0 || hexValue(part[i + 2]) < 0) return false;
      i += 2;
    }
  }
  return true;
}

// A malformed escape leaves the whole text as written instead of failing.
std::string decodeLenient(std::string_view text) {
  auto decoded = URL::percentDecode(text);
  return decoded ? *decoded : std::string(text);
}

}  // namespace

std::optional<std::string> URL::percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // A truncated or non-hex escape fails the whole decode. "%41" gives "A"; decoded bytes may be
    // anything, NUL included.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// Only unreserved characters stay, so '&', '=' and '+' in a name or value are escaped and cannot
// split or join items.
std::string URL::percentEncodeQueryValue(std::string_view text) { return encode(text, isUnreserved); }

std::string URL::percentEncodePathComponent(std::string_view text) {
  // '/' is not kept, so a component cannot add a path level: "a/b" becomes "a%2Fb".
  return encode(text, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@'; });
}

std::optional<URL> URL::parse(std::string_view text) {
  if (text.empty() || text.size() > kMaxLength) return std::nullopt;
  URL url;
  // scheme
  size_t colon = text.find(':');
  // The scheme ends at the first colon and must start with a letter: "1a:x" and ":x" fail, and
  // "a:b:c" has scheme "a".
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
  for (size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  url.scheme_ = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  // fragment, query
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    std::string_view fragment = rest.substr(hash + 1);
    if (!validPart(fragment)) return std::nullopt;
    url.fragment_ = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  if (size_t question = rest.find('?'); question != std::string_view::npos) {
    std::string_view query = rest.substr(question + 1);
    if (!validPart(query)) return std::nullopt;
    url.query_ = std::string(query);
    rest = rest.substr(0, question);
  }
  // authority
  if (rest.substr(0, 2) == "//") {
    url.hasAuthority_ = true;
    rest = rest.substr(2);
    size_t slash = rest.find('/');
    // The authority runs to the first slash; what follows, slash included, is the path.
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // Browsers end the authority at a backslash ("http://evil.com\@good.com/" goes to evil.com):
    // such an address is refused, so no allow-list reads another host than the browser would.
    if (authority.find('\\') != std::string_view::npos) return std::nullopt;
    // Split at the last '@', so "a@b@host" gives user info "a@b" and host "host".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      url.userInfo_ = std::string(authority.substr(0, at));
      if (!validPart(url.userInfo_)) return std::nullopt;
      authority = authority.substr(at + 1);
    }
    std::string_view portText;
    if (!authority.empty() && authority[0] == '[') {
      size_t close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view address = authority.substr(1, close - 1);
      if (address.empty()) return std::nullopt;
      for (char c : address) {
        // Only hex digits, ':' and '.' may appear between the brackets; the host is kept without
        // them.
        if (hexValue(c) < 0 && c != ':' && c != '.') return std::nullopt;
      }
      url.host_ = lower(address);
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        portText = after.substr(1);
      }
    } else {
      // The port follows the last colon. "host:" leaves an empty port, read as no port, and an
      // unbracketed "a:b" fails because "b" is not a number.
      size_t portColon = authority.rfind(':');
      std::string_view host = authority.substr(0, portColon);
      if (portColon != std::string_view::npos) portText = authority.substr(portColon + 1);
      for (char c : host) {
        if (!isUnreserved(c) && !isSubDelim(c) && c != '%') return std::nullopt;
      }
      if (!validPart(host)) return std::nullopt;
      url.host_ = lower(host);
    }
    if (!portText.empty()) {
      // At most five digits, then at most 65535: "00080" gives 80, "65536" fails.
      if (portText.size() > 5) return std::nullopt;
      uint32_t port = 0;
      for (char c : portText) {
        if (!isDigit(c)) return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
      }
      if (port > 65535) return std::nullopt;
      url.port_ = static_cast<uint16_t>(port);
    }
  }
  // Without "//" everything left is the path: "mailto:x@y" has path "x@y" and no host.
  if (!validPart(rest)) return std::nullopt;
  url.path_ = std::string(rest);
  return url;
}

URL URL::fileURL(std::string_view path) {
  URL url;
  url.scheme_ = "file";
  url.hasAuthority_ = true;
  // Each component is encoded and a leading slash added when missing: "a/b c" becomes "/a/b%20c".
  url.setPath(path);
  if (url.path_.empty() || url.path_[0] != '/') {
    std::string rooted(1, '/');
    rooted += url.path_;
    url.path_ = std::move(rooted);
  }
  return url;
}

std::string URL::path() const { return decodeLenient(path_); }

std::vector<std::string> URL::pathComponents() const {
  std::vector<std::string> out;
  size_t start = 0;
  // Split on the stored slashes before decoding, so an encoded "%2F" stays inside its component;
  // empty parts are skipped, so "/a//b/" gives "a" and "b".
  while (start <= path_.size()) {
    size_t slash = path_.find('/', start);
    std::string_view part = std::string_view(path_).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) out.push_back(decodeLenient(part));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return out;
}

std::vector<URLQueryItem> URL::queryItems() const {
  std::vector<URLQueryItem> items;
  if (!query_ || query_->empty()) return items;
  std::string_view q = *query_;
  size_t start = 0;
  while (start <= q.size()) {
    size_t amp = q.find('&', start);
    std::string_view pair = q.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    // Split at the first '='; "a=1&b&c=" gives a with "1", b with no value and c with "".
    size_t eq = pair.find('=');
    URLQueryItem item;
    item.name = decodeLenient(pair.substr(0, eq));
    if (eq != std::string_view::npos) item.value = decodeLenient(pair.substr(eq + 1));
    items.push_back(std::move(item));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return items;
}

void URL::setScheme(std::string_view scheme) { scheme_ = lower(scheme); }

void URL::setHost(std::string_view host) {
  host_ = lower(host);
  // Setting a host makes string() write the "//" authority.
  hasAuthority_ = true;
}

void URL::setPath(std::string_view path) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    // Slashes stay as separators and only the pieces between them are encoded.
    out += percentEncodePathComponent(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    out.push_back('/');
    start = slash + 1;
  }
  path_ = std::move(out);
}

void URL::setQueryItems(const std::vector<URLQueryItem>& items) {
  if (items.empty()) {
    // No items removes the query, so string() writes no '?'.
    query_.reset();
    return;
  }
  std::string q;
  for (const auto& item : items) {
    if (!q.empty()) q.push_back('&');
    q += percentEncodeQueryValue(item.name);
    if (item.value) {
      q.push_back('=');
      q += percentEncodeQueryValue(*item.value);
    }
  }
  query_ = std::move(q);
}

URL URL::appendingPathComponent(std::string_view component) const {
  URL url = *this;
  // A slash is added unless the path already ends in one, and the component is encoded, so "a/b"
  // becomes one level, "a%2Fb".
  if (url.path_.empty() || url.path_.back() != '/') url.path_.push_back('/');
  url.path_ += percentEncodePathComponent(component);
  return url;
}

std::string URL::string() const {
  std::string out = scheme_ + ":";
  if (hasAuthority_) {
    out += "//";
    if (!userInfo_.empty()) {
      out += userInfo_;
      out.push_back('@');
    }
    // Only an IPv6 host contains ':', and it goes back into brackets.
    if (host_.find(':') != std::string::npos) {
      out.push_back('[');
      out += host_;
      out.push_back(']');
    } else {
      out += host_;
    }
    if (port_) {
      out.push_back(':');
      out += std::to_string(*port_);
    }
    // With an authority, a path without a leading slash would run into the host, so one is added.
    if (!path_.empty() && path_[0] != '/') out.push_back('/');
  }
  out += path_;
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

std::optional<std::string> URL::filePath() const {
  // Only file URLs with no host or "localhost" have a local path.
  if (!isFileURL() || (!host_.empty() && host_ != "localhost")) return std::nullopt;
  auto decoded = percentDecode(path_);
  // The decode is strict here, and a decoded NUL byte is refused.
  if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

std::optional<uint16_t> URL::effectivePort() const {
  if (port_) return port_;
  // Without an explicit port, http and https use their default ports; other schemes have none.
  if (scheme_ == "http") return uint16_t{80};
  if (scheme_ == "https") return uint16_t{443};
  return std::nullopt;
}

bool URL::hostIsIn(const std::vector<std::string>& allowList) const {
  // A URL without a host matches no entry.
  if (host_.empty()) return false;
  for (const auto& entry : allowList) {
    // "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address ("::1").
    std::string_view text(entry);
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
      const size_t close = text.find(']');
      if (close == std::string_view::npos) continue;
      std::string_view rest = text.substr(close + 1);
      text = text.substr(1, close - 1);
      if (!rest.empty()) {
        if (rest.front() != ':') continue;
        portText = rest.substr(1);
        if (portText.empty()) continue;
      }
    } else if (const size_t colon = text.find(':');
               colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
      portText = text.substr(colon + 1);
      text = text.substr(0, colon);
      if (portText.empty()) continue;
    }
    if (!portText.empty()) {
      if (portText.size() > 5 || !std::all_of(portText.begin(), portText.end(), isDigit)) continue;
      const auto port = std::stoul(std::string(portText));
      if (port > 65535 || effectivePort() != static_cast<uint16_t>(port)) continue;
    }
    const std::string allowed = lower(text);
    if (allowed == host_) return true;
    // An entry starting with '.' matches strict subdomains: ".example.com" matches
    // "api.example.com" but neither "example.com" nor "badexample.com", since the dot is part of
    // the compared suffix.
    if (allowed.size() > 1 && allowed[0] == '.' && host_.size() > allowed.size() &&
        host_.compare(host_.size() - allowed.size(), allowed.size(), allowed) == 0) {
      return true;
    }
  }
  return false;
}

bool URL::isLoopbackHost() const {
  // Only these three exact host strings count as loopback.
  return host_ == "127.0.0.1" || host_ == "::1" || host_ == "localhost";
}

bool URL::isSecureOrLoopback() const {
  // https needs only an authority; http passes only for a loopback host.
  return hasAuthority_ && (scheme_ == "https" || (scheme_ == "http" && isLoopbackHost()));
}

bool URL::isSafePathComponent(std::string_view component) {
  if (component.empty() || component == "." || component == "..") return false;
  // The explicit length 3 puts the NUL byte in the search set, so components containing '/', '\'
  // or NUL are refused along with "", "." and "..".
  return component.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace platform
