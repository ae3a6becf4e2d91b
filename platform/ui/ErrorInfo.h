#pragma once
// A failure as the toolkit reports it to delegates (a web page that did not load, a refused push
// registration): a domain, a code and a description for people.

#include <cstdint>
#include <string>

namespace platform {

struct ErrorInfo {
  std::string domain;
  int64_t code = 0;
  std::string localizedDescription;
  bool operator==(const ErrorInfo&) const = default;
};

}  // namespace platform
