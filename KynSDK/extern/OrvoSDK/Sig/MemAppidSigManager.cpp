/*
 * Keeps one account's ticket sets in a map keyed by the app id's decimal text, which is also their
 * key in the archive, so every lookup goes through appidKey. setMemSig creates an app's set on its
 * first ticket. setMemPriority can only stamp a set that already exists, and expireTimeByAppid,
 * sigTimeByAppid and topPriorityAppid read those stamps back. Decoding treats a missing dictionary
 * as no sets but fails the coder on any other shape.
 */
#include "KynSDK/extern/OrvoSDK/Sig/MemAppidSigManager.h"

#include <cstdlib>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

MemAppidSigManager::MemAppidSigManager(platform::KeyedUnarchiver& coder) {
  platform::Value dict = coder.decodeObjectForKey("appidSigDic");
  if (dict.isNull()) return;
  if (!dict.isDictionary()) {
    coder.failWithError("appidSigDic is not a dictionary");
    return;
  }
  // Decoding stops at the first entry that is not a string key with a MemAppidSig; entries read
  // before it stay in the map.
  for (const auto& [key, value] : dict.dictionary()) {
    auto set = value.objectAs<MemAppidSig>();
    if (!key.isString() || !set) {
      coder.failWithError("appidSigDic holds something other than ticket sets");
      return;
    }
    appidSigDic_[key.string()] = set;
  }
}

void MemAppidSigManager::encodeWithCoder(platform::KeyedArchiver& coder) const {
  platform::Value dict = platform::Value::emptyDictionary();
  for (const auto& [key, set] : appidSigDic_) {
    dict.set(key, platform::Value(std::static_pointer_cast<platform::ValueObject>(set)));
  }
  coder.encodeValue(dict, "appidSigDic");
}

std::string MemAppidSigManager::appidKey(uint32_t appid) {
  // For example, app 42 is kept and archived under "42".
  return std::to_string(appid);
}

std::shared_ptr<MemAppidSig> MemAppidSigManager::appidSig(uint32_t appid) const {
  auto it = appidSigDic_.find(appidKey(appid));
  return it == appidSigDic_.end() ? nullptr : it->second;
}

void MemAppidSigManager::setMemSig(const std::shared_ptr<MemSig>& sig) {
  if (!sig) return;
  // operator[] inserts an empty slot for a new app, which the next line fills with a set carrying
  // that app id.
  auto& set = appidSigDic_[appidKey(sig->dwAppid())];
  if (!set) set = std::make_shared<MemAppidSig>(sig->dwAppid());
  set->addAppidSig(sig);
}

std::shared_ptr<MemSig> MemAppidSigManager::memSigByAppid(uint32_t appid, const std::string& name) const {
  auto set = appidSig(appid);
  return set ? set->appidSigByName(name) : nullptr;
}

void MemAppidSigManager::removeMemSigByAppid(uint32_t appid) {
  appidSigDic_.erase(appidKey(appid));
}

void MemAppidSigManager::setMemPriority(uint32_t priority, uint32_t validitySeconds, uint32_t appid) {
  auto set = appidSig(appid);
  // An app without a set is left alone, so this must come after the app's first setMemSig.
  if (!set) return;
  set->setDwTime(static_cast<uint32_t>(platform::Clock::wallTime()));
  set->setDwExpTime(validitySeconds);
  set->setDwPriority(priority);
}

uint32_t MemAppidSigManager::expireTimeByAppid(uint32_t appid, uint32_t appExpTime) const {
  auto set = appidSig(appid);
  uint64_t generated = set ? set->dwTime() : 0;
  uint64_t validity = set ? set->dwExpTime() : 0;
  // Worked example: generated 1000, validity 7200 and appExpTime 3600 give 4600; with appExpTime 0
  // they give 8200. An app without a set gives 0 + 0 = 0, which already counts as expired.
  if (appExpTime != 0 && appExpTime < validity) validity = appExpTime;
  // The sum is done in 64 bits, so a large validity cannot wrap round to an early expiry.
  uint64_t expiry = generated + validity;
  return expiry > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(expiry);
}

uint32_t MemAppidSigManager::sigTimeByAppid(uint32_t appid) const {
  auto set = appidSig(appid);
  return set ? set->dwTime() : 0;
}

uint32_t MemAppidSigManager::topPriorityAppid() const {
  uint32_t chosen = 0;
  uint32_t priority = 0;
  for (const auto& [key, set] : appidSigDic_) {
    // chosen == 0 stands for "none yet". The strict < keeps the first set met on a tie, in string
    // order of the keys: with "20" and "100" both at priority 1, app 100 is chosen.
    if (chosen == 0 || set->dwPriority() < priority) {
      chosen = static_cast<uint32_t>(std::strtoul(key.c_str(), nullptr, 10));
      priority = set->dwPriority();
    }
  }
  return chosen;
}

void MemAppidSigManager::printAppidSigAll() const {
  // One header line per app, followed by its tickets' descriptions.
  for (const auto& [key, set] : appidSigDic_) {
    ORVO_LOG(4, "------- SIG for APPID {}", key);
    set->printAppidSig();
  }
}
