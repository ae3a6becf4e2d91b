/*
 * Restores an OrvoUserInfo from a keyed unarchiver, archives it back, and gives locked access to
 * its two text fields. A missing string key decodes as empty, and encodeWithCoder leaves empty
 * strings out, so an empty field survives a round trip. The three narrow numbers are read as
 * 32-bit values and checked to fit before any of them is stored.
 */
#include "KynSDK/extern/OrvoSDK/Sig/OrvoUserInfo.h"

#include <fmt/format.h>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

OrvoUserInfo::OrvoUserInfo(platform::KeyedUnarchiver& coder) {
  sUserMainAccount_ = coder.decodeStringForKey("sUserMainAccount").value_or(std::string{});
  sNickName_ = coder.decodeStringForKey("sNickName").value_or(std::string{});
  dwUserUin_ = coder.decodeUInt32ForKey("dwUserUin");
  uint32_t face = coder.decodeUInt32ForKey("wFaceId");
  uint32_t age = coder.decodeUInt32ForKey("cAge");
  uint32_t gender = coder.decodeUInt32ForKey("cGender");
  // Example: a stored cAge of 300 exceeds 255, so the coder gets the error and all three narrow
  // fields keep 0, while the account, nickname and uin read above stay set.
  if (face > UINT16_MAX || age > UINT8_MAX || gender > UINT8_MAX) {
    coder.failWithError("user info number out of range");
    return;
  }
  wFaceId_ = static_cast<uint16_t>(face);
  cAge_ = static_cast<uint8_t>(age);
  cGender_ = static_cast<uint8_t>(gender);
}

void OrvoUserInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
  std::string account = sUserMainAccount();
  std::string nick = sNickName();
  if (!account.empty()) coder.encodeString(account, "sUserMainAccount");
  if (!nick.empty()) coder.encodeString(nick, "sNickName");
  coder.encodeUInt32(dwUserUin(), "dwUserUin");
  coder.encodeValue(platform::Value(wFaceId()), "wFaceId");
  coder.encodeValue(platform::Value(cAge()), "cAge");
  coder.encodeValue(platform::Value(cGender()), "cGender");
}

std::string OrvoUserInfo::sUserMainAccount() const {
  std::lock_guard lock(textMutex_);
  return sUserMainAccount_;
}

void OrvoUserInfo::setSUserMainAccount(std::string account) {
  std::lock_guard lock(textMutex_);
  sUserMainAccount_ = std::move(account);
}

std::string OrvoUserInfo::sNickName() const {
  std::lock_guard lock(textMutex_);
  return sNickName_;
}

void OrvoUserInfo::setSNickName(std::string nickName) {
  std::lock_guard lock(textMutex_);
  sNickName_ = std::move(nickName);
}

std::string OrvoUserInfo::description() const {
  // Each getter takes its own lock or atomic read, so writes from another thread can mix old and
  // new fields in one line.
  return fmt::format(" MainAccount:{} dwUserUin:{} wFaceId:{} cAge:{} cGender:{} sNickName:{}", sUserMainAccount(),
                     dwUserUin(), wFaceId(), cAge(), cGender(), sNickName());
}
