#pragma once
// A URL value: parsing and composing absolute URLs (scheme, user info, host, port, path, query
// items, fragment), percent-encoding, file URLs, and the checks made on URLs that come from
// outside (web pages, pushes, configuration) before they are opened or fetched.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct URLQueryItem {
  std::string name;
  std::optional<std::string> value;  // absent for "?flag", empty for "?flag="
  bool operator==(const URLQueryItem&) const = default;
};

class URL {
 public:
  // Longer texts are not parsed.
  static constexpr size_t kMaxLength = 16 * 1024;

  URL() = default;
  // An absolute URL ("scheme:..."); absent when the text is not one: no scheme, a space, a control or
  // non-ASCII character, a bad "%" escape, a port outside 0...65535 or an unclosed "[" host.
  static std::optional<URL> parse(std::string_view text);
  // A "file://" URL of an absolute local path; each path component is percent-encoded.
  static URL fileURL(std::string_view path);

  const std::string& scheme() const { return scheme_; }  // lower case
  bool hasAuthority() const { return hasAuthority_; }
  const std::string& userInfo() const { return userInfo_; }  // percent-encoded, as written
  const std::string& host() const { return host_; }          // lower case; an IPv6 address without brackets
  std::optional<uint16_t> port() const { return port_; }
  const std::string& percentEncodedPath() const { return path_; }
  std::string path() const;  // decoded
  std::vector<std::string> pathComponents() const;  // decoded, without the "/" separators
  const std::optional<std::string>& percentEncodedQuery() const { return query_; }
  std::vector<URLQueryItem> queryItems() const;  // decoded
  const std::optional<std::string>& fragment() const { return fragment_; }

  void setScheme(std::string_view scheme);
  void setHost(std::string_view host);
  void setPort(std::optional<uint16_t> port) { port_ = port; }
  // `path` is decoded text; each component is encoded, the "/" separators are kept.
  void setPath(std::string_view path);
  void setQueryItems(const std::vector<URLQueryItem>& items);
  void setFragment(std::optional<std::string> fragment) { fragment_ = std::move(fragment); }
  // This URL with one more path component (encoded, so a "/" in it stays inside it).
  URL appendingPathComponent(std::string_view component) const;

  // The composed text.
  std::string string() const;

  bool isFileURL() const { return scheme_ == "file"; }
  // The local path of a file URL (decoded); absent for other URLs, a host other than "" or
  // "localhost", or a path that decodes to a NUL.
  std::optional<std::string> filePath() const;

  // Checks for URLs from outside.
  bool isHTTP() const { return scheme_ == "http" || scheme_ == "https"; }
  // The port, or the scheme's own (80 for http, 443 for https); absent for other schemes.
  std::optional<uint16_t> effectivePort() const;
  // True when the host is one of the list (compared without case); a list entry ".example.com"
  // also takes every host under example.com. An entry that names a port ("example.com:8443",
  // "[::1]:8080") takes only that port (the scheme's own when the URL names none).
  bool hostIsIn(const std::vector<std::string>& allowList) const;
  // The host is this machine: "127.0.0.1", "::1" or "localhost".
  bool isLoopbackHost() const;
  // https, or http to this machine: what may carry the account's data or be trusted as a page.
  bool isSecureOrLoopback() const;
  // A single path component that cannot leave its folder: not "", "." or "..", no "/" or "\\", no NUL.
  static bool isSafePathComponent(std::string_view component);

  // Percent-encoding: a query name or value keeps only the unreserved characters (letters, digits,
  // "-", ".", "_", "~"); a path component also keeps "!$&'()*+,;=:@". Both encode UTF-8 bytes.
  static std::string percentEncodeQueryValue(std::string_view text);
  static std::string percentEncodePathComponent(std::string_view text);
  // Absent on a "%" not followed by two hex digits.
  static std::optional<std::string> percentDecode(std::string_view text);

  bool operator==(const URL&) const = default;

 private:
  std::string scheme_;
  bool hasAuthority_ = false;
  std::string userInfo_;
  std::string host_;
  std::optional<uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace platform
