#pragma once
// SNSResponseCache: where the dispatcher keeps the replies of cache policies 1 and 2 (the resource
// cache in the app). The default keeps them in memory, the newest kMaxEntries.

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class SNSResponseCache {
 public:
  virtual ~SNSResponseCache() = default;
  virtual void cacheData(const platform::Data& data, const std::string& key) = 0;
  virtual std::optional<platform::Data> resourceWithUrl(const std::string& key) = 0;
};

class SNSMemoryResponseCache : public SNSResponseCache {
 public:
  static constexpr size_t kMaxEntries = 64;
  void cacheData(const platform::Data& data, const std::string& key) override;
  std::optional<platform::Data> resourceWithUrl(const std::string& key) override;

 private:
  std::map<std::string, platform::Data> entries_;
  std::deque<std::string> order_;
};
