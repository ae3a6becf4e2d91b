/*
 * Keeps replies in a map, with a deque recording the order of writing. Once more than kMaxEntries
 * are held, the oldest written key is dropped. Reads leave that order unchanged, so a key read
 * often is still dropped by its age of writing.
 */
#include "SNSLib/Request/SNSResponseCache.h"

#include <algorithm>

void SNSMemoryResponseCache::cacheData(const platform::Data& data, const std::string& key) {
  // Rewriting a key moves it to the newest place instead of listing it twice.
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

void SNSMemoryResponseCache::removeDataOfAccount(const std::string& account) {
  const std::string prefix = accountPrefix(account);
  std::erase_if(order_, [&](const std::string& key) { return key.starts_with(prefix); });
  std::erase_if(entries_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

// "account/bob/feed" gives "bob"; "account/bob" has no closing slash and gives none.
std::optional<std::string> SNSResponseCache::accountOfKey(const std::string& key) {
  static constexpr std::string_view kStart = "account/";
  if (!key.starts_with(kStart)) return std::nullopt;
  const size_t end = key.find('/', kStart.size());
  if (end == std::string::npos) return std::nullopt;
  return key.substr(kStart.size(), end - kStart.size());
}
