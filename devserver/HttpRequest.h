#pragma once
// A request as the devserver's HTTP server parsed it.

#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // without the query
  std::string query;   // after '?', undecoded
  std::string version;
  // Field names lower-cased; repeated fields joined with ", ".
  std::map<std::string, std::string> headers;
  platform::Data body;
  uint16_t peerPort = 0;

  std::optional<std::string> header(const std::string& name) const;
  // The query's value for a key (percent-decoded), absent when missing.
  std::optional<std::string> queryValue(const std::string& key) const;
  std::string bodyText() const { return platform::stringFromData(body); }
};
