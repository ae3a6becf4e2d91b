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
  // Drops every reply kept for the account (its logout).
  virtual void removeDataOfAccount(const std::string& account) = 0;

  // A reply given while an account is signed in is kept under this prefix and the request's key,
  // so it never answers another account.
  static std::string accountPrefix(const std::string& account) { return "account/" + account + "/"; }
  // The account of a key made with accountPrefix, else none.
  static std::optional<std::string> accountOfKey(const std::string& key);
};

class SNSMemoryResponseCache : public SNSResponseCache {
 public:
  static constexpr size_t kMaxEntries = 64;
  void cacheData(const platform::Data& data, const std::string& key) override;
  std::optional<platform::Data> resourceWithUrl(const std::string& key) override;
  void removeDataOfAccount(const std::string& account) override;

 private:
  std::map<std::string, platform::Data> entries_;
  std::deque<std::string> order_;
};
