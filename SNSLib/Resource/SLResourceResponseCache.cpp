#include "SNSLib/Resource/SLResourceResponseCache.h"

#include "SNSLib/Resource/SLResourceManager.h"

void SLResourceResponseCache::cacheData(const platform::Data& data, const std::string& key) {
  SLResourceManager::sharedManager()->cacheData(data, key);
}

std::optional<platform::Data> SLResourceResponseCache::resourceWithUrl(const std::string& key) {
  return SLResourceManager::sharedManager()->cachedDataWithUrl(key);
}
