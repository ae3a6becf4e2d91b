#pragma once
// SLResourceResponseCache: the request service's reply cache kept on disk by the resource cache
// (SNSRequestService::setResponseCache), under the request's cache key. An account's replies lie
// in one folder of their own, dropped whole at its logout.

#include "SNSLib/Request/SNSResponseCache.h"

class SLResourceResponseCache : public SNSResponseCache {
 public:
  void cacheData(const platform::Data& data, const std::string& key) override;
  std::optional<platform::Data> resourceWithUrl(const std::string& key) override;
  void removeDataOfAccount(const std::string& account) override;
};
