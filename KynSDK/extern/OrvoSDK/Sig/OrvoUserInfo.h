#pragma once
// An account's basic profile, returned to the app. Each field may be read and written from any
// thread on its own (nothing more is promised). Archived under "sUserMainAccount" and "sNickName"
// (when set), "dwUserUin", "wFaceId", "cAge" and "cGender".

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Coding.h"

class OrvoUserInfo : public platform::Coding, public std::enable_shared_from_this<OrvoUserInfo> {
 public:
  static constexpr const char* kClassName = "OrvoUserInfo";

  OrvoUserInfo() = default;
  explicit OrvoUserInfo(platform::KeyedUnarchiver& coder);

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

  uint32_t dwUserUin() const { return dwUserUin_; }
  void setDwUserUin(uint32_t uin) { dwUserUin_ = uin; }
  std::string sUserMainAccount() const;
  void setSUserMainAccount(std::string account);
  uint16_t wFaceId() const { return wFaceId_; }
  void setWFaceId(uint16_t faceId) { wFaceId_ = faceId; }
  uint8_t cAge() const { return cAge_; }
  void setCAge(uint8_t age) { cAge_ = age; }
  uint8_t cGender() const { return cGender_; }
  void setCGender(uint8_t gender) { cGender_ = gender; }
  std::string sNickName() const;
  void setSNickName(std::string nickName);

  // The object itself.
  std::shared_ptr<OrvoUserInfo> userinfo() { return shared_from_this(); }
  // " MainAccount:<account> dwUserUin:<uin> wFaceId:<id> cAge:<age> cGender:<gender> sNickName:<nick>"
  std::string description() const;

 private:
  std::atomic<uint32_t> dwUserUin_{0};
  std::atomic<uint16_t> wFaceId_{0};
  std::atomic<uint8_t> cAge_{0};
  std::atomic<uint8_t> cGender_{0};
  mutable std::mutex textMutex_;
  std::string sUserMainAccount_;
  std::string sNickName_;
};
