#pragma once
// KynMemSig: one account-SDK ticket as the network service hands it to the app: its name ("ST",
// "TGT", "SKEY", "VKEY"...), the app id it was issued for, the ticket and its session key.
// Archived under "sigName", "dwAppid", "sig" and "sigKey".

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Data.h"

class MemSig;

class KynMemSig : public platform::Coding {
 public:
  static constexpr const char* kClassName = "KynMemSig";

  KynMemSig() = default;
  explicit KynMemSig(platform::KeyedUnarchiver& coder);
  // The four fields of an account-SDK ticket.
  static std::shared_ptr<KynMemSig> fromMemSig(const MemSig& sig);
  // Registers the class with the keyed unarchiver (idempotent).
  static void registerClass();

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  std::shared_ptr<KynMemSig> copy() const;

  const std::string& sigName() const { return sigName_; }
  void setSigName(std::string v) { sigName_ = std::move(v); }
  int32_t dwAppid() const { return dwAppid_; }
  void setDwAppid(int32_t v) { dwAppid_ = v; }
  const platform::Data& sig() const { return sig_; }
  void setSig(platform::Data v) { sig_ = std::move(v); }
  const platform::Data& sigKey() const { return sigKey_; }
  void setSigKey(platform::Data v) { sigKey_ = std::move(v); }

 private:
  std::string sigName_;
  int32_t dwAppid_ = 0;
  platform::Data sig_;
  platform::Data sigKey_;
};
