#pragma once
// LoginUserInfo: the logged-in account's basic data as the network service hands it to the app.
// Archived under "dwUserUin", "sUserMainAccount", "wFaceId", "cAge", "cGender" and "sNickName".

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Coding.h"

class OrvoUserInfo;

class LoginUserInfo : public platform::Coding {
 public:
  static constexpr const char* kClassName = "LoginUserInfo";

  LoginUserInfo() = default;
  // initWithOrvoUserInfo: the six values of the account SDK's record (none gives an empty record).
  explicit LoginUserInfo(const OrvoUserInfo* info);
  explicit LoginUserInfo(platform::KeyedUnarchiver& coder);
  static std::shared_ptr<LoginUserInfo> initWithOrvoUserInfo(const std::shared_ptr<OrvoUserInfo>& info);
  // Registers the class with the keyed unarchiver (idempotent).
  static void registerClass();

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  std::shared_ptr<LoginUserInfo> copy() const;

  uint32_t dwUserUin() const { return dwUserUin_; }
  void setDwUserUin(uint32_t v) { dwUserUin_ = v; }
  const std::string& sUserMainAccount() const { return sUserMainAccount_; }
  void setSUserMainAccount(std::string v) { sUserMainAccount_ = std::move(v); }
  uint16_t wFaceId() const { return wFaceId_; }
  void setWFaceId(uint16_t v) { wFaceId_ = v; }
  uint8_t cAge() const { return cAge_; }
  void setCAge(uint8_t v) { cAge_ = v; }
  uint8_t cGender() const { return cGender_; }
  void setCGender(uint8_t v) { cGender_ = v; }
  const std::string& sNickName() const { return sNickName_; }
  void setSNickName(std::string v) { sNickName_ = std::move(v); }

 private:
  uint32_t dwUserUin_ = 0;
  std::string sUserMainAccount_;
  uint16_t wFaceId_ = 0;
  uint8_t cAge_ = 0;
  uint8_t cGender_ = 0;
  std::string sNickName_;
};
