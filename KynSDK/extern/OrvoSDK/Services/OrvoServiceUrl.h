#pragma once
// The pieces of a URL that the account services read: scheme, host and query, and the values of
// query components by prefix ("k=", "uin=" ...), percent-decoded as UTF-8.

#include <optional>
#include <string>
#include <string_view>

class OrvoServiceUrl {
 public:
  // "scheme://host[:port][/path][?query][#fragment]"; none when it is not of that form.
  static std::optional<OrvoServiceUrl> parse(std::string_view text);
  // Percent escapes replaced; none for a broken escape or bytes that are not UTF-8.
  static std::optional<std::string> percentDecode(std::string_view text);

  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  const std::optional<std::string>& query() const { return query_; }

  // The raw text after the prefix of the last query component that begins with it.
  std::optional<std::string> lastComponent(std::string_view prefix) const;

 private:
  std::string scheme_;
  std::string host_;
  std::optional<std::string> query_;
};
