#pragma once
// AnaErrorPopulator: makes the errors of the SDK's own domain.

#include <cstdint>
#include <string>

#include "crashreport/util/AnalyticsError.h"

class AnaErrorPopulator {
 public:
  // Stores an error of "AnalyticsErrorDomain" with the code and description; false without an
  // out-parameter.
  static bool populateError(AnaErrorOut error, int64_t code, const std::string& description);
};
