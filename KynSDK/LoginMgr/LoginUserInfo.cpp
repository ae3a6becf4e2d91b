/*
 * Builds a LoginUserInfo from an account SDK record or from a keyed archive, writes it back under
 * the same six keys, and copies it. Decoding reads the face id, age and gender as 32-bit values
 * and narrows them only after a range check, so a bad archive fails instead of wrapping.
 * registerClass registers the class under kClassName once, however often it is called.
 */
#include "KynSDK/LoginMgr/LoginUserInfo.h"

#include <mutex>

#include "KynSDK/extern/OrvoSDK/Sig/OrvoUserInfo.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

LoginUserInfo::LoginUserInfo(const OrvoUserInfo* info) {
  // A null record leaves every field at its default: zeros and empty strings.
  if (!info) return;
  dwUserUin_ = info->dwUserUin();
  sUserMainAccount_ = info->sUserMainAccount();
  wFaceId_ = info->wFaceId();
  cAge_ = info->cAge();
  cGender_ = info->cGender();
  sNickName_ = info->sNickName();
  TWYN_LOG_AT(platform::LogLevel::Debug, "self.dwUserUin = {}l", dwUserUin_);
}

LoginUserInfo::LoginUserInfo(platform::KeyedUnarchiver& coder) {
  dwUserUin_ = coder.decodeUInt32ForKey("dwUserUin");
  sUserMainAccount_ = coder.decodeStringForKey("sUserMainAccount").value_or(std::string{});
  uint32_t face = coder.decodeUInt32ForKey("wFaceId");
  uint32_t age = coder.decodeUInt32ForKey("cAge");
  uint32_t gender = coder.decodeUInt32ForKey("cGender");
  sNickName_ = coder.decodeStringForKey("sNickName").value_or(std::string{});
  // A stored face id of 70000 exceeds 65535, so decoding fails rather than keeping 4464. The uin,
  // account and nickname already read stay set, and the three small fields remain zero.
  if (face > UINT16_MAX || age > UINT8_MAX || gender > UINT8_MAX) {
    coder.failWithError("user info number out of range");
    return;
  }
  wFaceId_ = static_cast<uint16_t>(face);
  cAge_ = static_cast<uint8_t>(age);
  cGender_ = static_cast<uint8_t>(gender);
}

std::shared_ptr<LoginUserInfo> LoginUserInfo::initWithOrvoUserInfo(const std::shared_ptr<OrvoUserInfo>& info) {
  // An empty shared_ptr passes null, which gives an empty record.
  return std::make_shared<LoginUserInfo>(info.get());
}

void LoginUserInfo::registerClass() {
  static std::once_flag once;
  std::call_once(once, [] { platform::registerCodingClass<LoginUserInfo>(kClassName); });
}

void LoginUserInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeUInt32(dwUserUin_, "dwUserUin");
  coder.encodeString(sUserMainAccount_, "sUserMainAccount");
  coder.encodeUInt32(wFaceId_, "wFaceId");
  coder.encodeUInt32(cAge_, "cAge");
  coder.encodeUInt32(cGender_, "cGender");
  coder.encodeString(sNickName_, "sNickName");
}

std::shared_ptr<LoginUserInfo> LoginUserInfo::copy() const {
  // Uses the implicit copy constructor, so the result holds its own copies of both strings.
  return std::make_shared<LoginUserInfo>(*this);
}
