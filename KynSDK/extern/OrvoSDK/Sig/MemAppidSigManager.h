#pragma once
// All ticket sets of one account, by app id (as decimal text). Archived under "appidSigDic".

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "KynSDK/extern/OrvoSDK/Sig/MemAppidSig.h"

class MemAppidSigManager : public platform::Coding {
 public:
  static constexpr const char* kClassName = "MemAppidSigManager";
  using AppidSigDic = std::map<std::string, std::shared_ptr<MemAppidSig>>;

  MemAppidSigManager() = default;
  explicit MemAppidSigManager(platform::KeyedUnarchiver& coder);

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

  // Files the ticket in the set of its app, creating the set on the app's first ticket.
  void setMemSig(const std::shared_ptr<MemSig>& sig);
  std::shared_ptr<MemSig> memSigByAppid(uint32_t appid, const std::string& name) const;
  // Drops the app's whole set.
  void removeMemSigByAppid(uint32_t appid);
  // On the app's existing set: generation time = now, validity and priority as given.
  void setMemPriority(uint32_t priority, uint32_t validitySeconds, uint32_t appid);
  // When the app's tickets expire: generation time plus the server's validity, or plus the app's
  // own validity when that is non-zero and shorter. Saturates at the largest time.
  uint32_t expireTimeByAppid(uint32_t appid, uint32_t appExpTime) const;
  // Generation time of the app's set (0 without one).
  uint32_t sigTimeByAppid(uint32_t appid) const;
  // The app whose set has the smallest priority (the first met on a tie); 0 without sets.
  uint32_t topPriorityAppid() const;
  void printAppidSigAll() const;

  std::shared_ptr<MemAppidSig> appidSig(uint32_t appid) const;
  const AppidSigDic& appidSigDic() const { return appidSigDic_; }

  static std::string appidKey(uint32_t appid);

 private:
  AppidSigDic appidSigDic_;
};
