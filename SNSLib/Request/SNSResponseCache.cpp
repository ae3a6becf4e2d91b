#include "SNSLib/Request/SNSResponseCache.h"

#include <algorithm>

void SNSMemoryResponseCache::cacheData(const platform::Data& data, const std::string& key) {
  if (entries_.count(key)) order_.erase(std::find(order_.begin(), order_.end(), key));
  entries_[key] = data;
  order_.push_back(key);
  while (order_.size() > kMaxEntries) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
}

std::optional<platform::Data> SNSMemoryResponseCache::resourceWithUrl(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}
