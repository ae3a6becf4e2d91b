#pragma once
// SNSRequestMockUtil: the mock configuration (bundle resource "requestMockConfig.plist", read once:
// URL -> model) and the mocked answer for a request.

#include <string>

#include "platform/foundation/Value.h"

class SNSRequestMockUtil {
 public:
  static void loadConfigIfNeeds();
  static bool canMockUrl(const std::string& url);
  static std::string mockedResultWithUrl(const std::string& url, const platform::Value& params);
  static void resetForTesting();
};
