#pragma once
// The ticket set of one app with its bookkeeping: priority (smaller is preferred), generation
// time and validity in seconds. Two sets are equal when their app ids are. Archived under
// "memSigManager", "dwAppid", "dwPriority", "dwTime" and "dwExpTime".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Sig/MemSigManager.h"

class MemAppidSig : public platform::Coding {
 public:
  static constexpr const char* kClassName = "MemAppidSig";

  explicit MemAppidSig(uint32_t appid = 0);
  explicit MemAppidSig(platform::KeyedUnarchiver& coder);

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

  void addAppidSig(const std::shared_ptr<MemSig>& sig) { memSigManager_->addSig(sig); }
  std::shared_ptr<MemSig> appidSigByName(const std::string& name) const { return memSigManager_->sigByName(name); }
  void printAppidSig() const { memSigManager_->printSig(); }

  size_t hash() const { return dwAppid(); }
  bool isEqual(const MemAppidSig& other) const { return dwAppid() == other.dwAppid(); }
  bool operator==(const MemAppidSig& other) const { return isEqual(other); }

  const std::shared_ptr<MemSigManager>& memSigManager() const { return memSigManager_; }

 private:
  std::shared_ptr<MemSigManager> memSigManager_ = std::make_shared<MemSigManager>();

  ORVO_PROPERTY(uint32_t, dwAppid, setDwAppid);
  ORVO_PROPERTY(uint32_t, dwPriority, setDwPriority);
  ORVO_PROPERTY(uint32_t, dwTime, setDwTime);
  ORVO_PROPERTY(uint32_t, dwExpTime, setDwExpTime);
};
