/*
 * Keeps a request's fields with normalised defaults: an empty method becomes "GET", a time-out of
 * 0 or less becomes 60 seconds, and header fields live in a map keyed by name without regard to
 * ASCII case.
 */
#include "platform/net/URLRequest.h"

#include <algorithm>

namespace platform {

namespace {
char lower(char c) {
  // Only ASCII A..Z are folded; every other byte compares unchanged.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

URLRequest::URLRequest(std::string url, CachePolicy policy, double timeoutInterval)
    : url_(std::move(url)), cachePolicy_(policy) {
  setTimeoutInterval(timeoutInterval);
}

void URLRequest::setHTTPMethod(std::string method) {
  method_ = method.empty() ? "GET" : std::move(method);
}

void URLRequest::setTimeoutInterval(double seconds) {
  // A NaN also fails "> 0" and takes the default.
  timeoutInterval_ = seconds > 0 ? seconds : kDefaultTimeoutInterval;
}

std::optional<std::string> URLRequest::valueForHTTPHeaderField(const std::string& field) const {
  auto it = headers_.find(field);
  if (it == headers_.end()) return std::nullopt;
  return it->second;
}

void URLRequest::setValue(const std::optional<std::string>& value, const std::string& field) {
  if (!value) {
    headers_.erase(field);
    return;
  }
  auto it = headers_.find(field);
  if (it != headers_.end()) {
    // A field stored under another case keeps its stored spelling and only takes the new value.
    it->second = *value;
  } else {
    headers_.emplace(field, *value);
  }
}

void URLRequest::addValue(const std::string& value, const std::string& field) {
  auto it = headers_.find(field);
  if (it == headers_.end()) {
    headers_.emplace(field, value);
  } else {
    // For example adding "b" to an existing "a" gives "a,b", with no space.
    it->second += "," + value;
  }
}

}  // namespace platform
