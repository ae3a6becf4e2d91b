#pragma once
// SLResource: what the resource cache hands its delegates: the URL or key asked for, the whole
// content and the absolute path of its cache file.

#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"

class SLResource {
 public:
  std::string url;
  platform::Data data;
  std::string cachePath;
  // Kept for callers that carry one; the cache neither sets nor reads it.
  std::optional<platform::Date> expiredTime;
};
