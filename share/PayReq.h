/*
 * Holds a payment request's fields as plain values with no validation. PYApi::pay requires
 * package, partner id, prepay id, sign and nonce to be non-empty; the time stamp is not among
 * them.
 */
#pragma once
// A payment request prepared by the merchant's server.

#include <cstdint>
#include <string>

#include "share/BaseReq.h"

class PayReq : public BaseReq {
 public:
  const std::string& partnerId() const { return partnerId_; }
  void setPartnerId(std::string partnerId) { partnerId_ = std::move(partnerId); }
  const std::string& prepayId() const { return prepayId_; }
  void setPrepayId(std::string prepayId) { prepayId_ = std::move(prepayId); }
  const std::string& nonceStr() const { return nonceStr_; }
  void setNonceStr(std::string nonceStr) { nonceStr_ = std::move(nonceStr); }
  uint32_t timeStamp() const { return timeStamp_; }
  void setTimeStamp(uint32_t timeStamp) { timeStamp_ = timeStamp; }
  const std::string& package() const { return package_; }
  void setPackage(std::string package) { package_ = std::move(package); }
  const std::string& sign() const { return sign_; }
  void setSign(std::string sign) { sign_ = std::move(sign); }

 private:
  std::string partnerId_;
  std::string prepayId_;
  std::string nonceStr_;
  // Zero until set, and stored as given with no range check.
  uint32_t timeStamp_ = 0;
  std::string package_;
  std::string sign_;
};
