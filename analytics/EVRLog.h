#pragma once
// The analytics SDK's log lines. Refusals and failures are always written; progress lines only
// while the SDK's debugEnable setting is on. Outside text is always an argument, never the format.

#include <string_view>

#include "analytics/EVRConfig.h"
#include "platform/foundation/Log.h"

#define EVR_LOG(...) TWYN_LOG_AT(::platform::LogLevel::Info, __VA_ARGS__)
#define EVR_LOG_ERROR(...) TWYN_LOG_AT(::platform::LogLevel::Error, __VA_ARGS__)
#define EVR_DEBUG(...)                                                                                  \
  do {                                                                                                  \
    if (::EVRConfig::getInstance().debugEnable()) TWYN_LOG_AT(::platform::LogLevel::Info, __VA_ARGS__); \
  } while (0)
