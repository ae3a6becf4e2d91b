#pragma once
// SLResourceResponseCache: the request service's reply cache kept on disk by the resource cache
// (SNSRequestService::setResponseCache), under the request's cache key.

#include "SNSLib/Request/SNSResponseCache.h"

class SLResourceResponseCache : public SNSResponseCache {
 public:
  void cacheData(const platform::Data& data, const std::string& key) override;
  std::optional<platform::Data> resourceWithUrl(const std::string& key) override;
};
