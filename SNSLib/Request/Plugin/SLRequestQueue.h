#pragma once
// SLRequestQueue: a request record (URL, caller, priority, method, parameters, loader id, cookie);
// accessors only.

#include <cstdint>
#include <memory>
#include <string>

#include "SNSLib/Request/SNSLoader.h"
#include "platform/foundation/Value.h"

class SLRequestQueue {
 public:
  std::string url;
  std::weak_ptr<SNSLoaderDelegate> delegate;
  int32_t priority = 0;
  std::string method;
  platform::Value param;
  platform::Value postParam;
  int32_t loaderId = 0;
  std::string cookie;
};
