#pragma once
// AnalyticsError: a failure of the crash-report SDK: a domain, an integer code and a description.
// Operations that can fail take an optional error out-parameter (AnaErrorOut) and fill it.

#include <cstdint>
#include <optional>
#include <string>

struct AnalyticsError {
  static constexpr const char* kDomain = "AnalyticsErrorDomain";
  static constexpr const char* kNetworkDomain = "AnalyticsNetworkDomainError";
  static constexpr const char* kTimeOutDomain = "AnalyticsNetworkTimeOutError";

  std::string domain;
  int64_t code = 0;
  std::string description;

  std::string localizedDescription() const { return description; }
  bool operator==(const AnalyticsError&) const = default;
};

using AnaErrorOut = std::optional<AnalyticsError>*;
