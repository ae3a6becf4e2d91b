/*
 * Implements the platform facts interface with public fields that tests set directly. ksidForUser
 * looks the account up in the map and yields no value when it is absent. The validity setter
 * always succeeds and records seconds per sig type, which the getter returns, or 0 for a type
 * never set. The scope makes a fresh instance current and clears the current facts to null when it
 * ends.
 */
#pragma once
// Platform facts for tests: plain fields, a ksid map and a validity table in memory.

#include <map>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformFacts.h"

class FakePlatformFacts : public OrvoPlatformFacts {
 public:
  std::string osName() const override { return os; }
  std::string iosVer() const override { return osVersion; }
  int32_t netState() const override { return net; }
  std::string crtCarrierName() const override { return carrier; }
  std::string devType() const override { return model; }
  platform::Data guid() const override { return guidBytes; }
  uint8_t cIsNew() const override { return isNew; }
  uint8_t cIsGetGuid() const override { return isGetGuid; }
  uint8_t cIsDiff() const override { return isDiff; }
  std::optional<platform::Data> ksidForUser(const std::string& account) const override {
    auto it = ksids.find(account);
    if (it == ksids.end()) return std::nullopt;
    return it->second;
  }
  bool setSigVailidateTime(uint32_t seconds, uint32_t sigType) override {
    validity[sigType] = seconds;
    return true;
  }
  uint32_t sigVailidateBySigType(uint32_t sigType) const override {
    auto it = validity.find(sigType);
    // An unknown sig type reads as 0 seconds, not as missing.
    return it == validity.end() ? 0 : it->second;
  }

  std::string os = "Linux";
  std::string osVersion = "6.1";
  int32_t net = 2;
  std::string carrier = "Unknown";
  std::string model = "x86_64";
  platform::Data guidBytes = platform::Data(16, 0xab);
  uint8_t isNew = 1, isGetGuid = 1, isDiff = 0;
  std::map<std::string, platform::Data> ksids;
  std::map<uint32_t, uint32_t> validity;
};

// Installs a FakePlatformFacts for the lifetime of the guard.
class FakePlatformFactsScope {
 public:
  FakePlatformFactsScope() : facts_(std::make_shared<FakePlatformFacts>()) { OrvoPlatformFacts::setCurrent(facts_); }
  // Destruction installs null rather than whatever facts were current before the scope.
  ~FakePlatformFactsScope() { OrvoPlatformFacts::setCurrent(nullptr); }
  FakePlatformFacts* operator->() { return facts_.get(); }
  FakePlatformFacts& operator*() { return *facts_; }

 private:
  std::shared_ptr<FakePlatformFacts> facts_;
};
