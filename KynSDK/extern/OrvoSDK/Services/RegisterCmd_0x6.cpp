/*
 * Builds the account request in a plain buffer, enciphers it with key_, and sends the token in
 * clear followed by the ciphertext. decode deciphers the reply's section with that same key_, so
 * encode must run on the object before decode. hasAccount_ is cleared once the section length is
 * read and set only when a present section has been read to its end.
 */
#include "KynSDK/extern/OrvoSDK/Services/RegisterCmd_0x6.h"

#include <algorithm>

#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceSettings.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"
#include "KynSDK/extern/OrvoSDK/Util/LumoCrypt.h"

namespace {
// One item: tag, 1-byte length, value; false when the value is longer than 255 bytes.
bool appendItem(platform::Data& out, uint8_t tag, const std::string& value) {
  if (value.size() > 0xFF) return false;
  orvoAppendU8(out, tag);
  orvoAppendU8(out, static_cast<uint8_t>(value.size()));
  orvoAppendBytes(out, platform::dataFromString(value));
  return true;
}
}  // namespace

int32_t RegisterCmd_0x6::encode(platform::Data& buffer) {
  platform::Data plain;
  if (!append8(plain, tokenData()) || !appendText8(plain, userPwd())) return -1;
  orvoAppendU8(plain, cForceFlag());
  const std::string lang(1, static_cast<char>(cLang()));
  if (!regAccount().empty()) {
    // Item count: account, language and app address.
    orvoAppendU8(plain, 3);
    if (!appendItem(plain, 1, regAccount()) || !appendItem(plain, 3, lang) ||
        !appendItem(plain, 5, appUrl().value_or(""))) {
      return -1;
    }
  } else {
    orvoAppendU8(plain, 1);
    // The language item is one byte long, so its result needs no check.
    appendItem(plain, 3, lang);
  }
  if (!tokenData().empty()) {
    key_ = md5Key(msgCode().value_or(""));
  } else {
    const std::string key = OrvoServiceSettings::registerKey();
    // Copies at most key_.size() bytes; with a shorter settings key the remaining bytes of key_
    // keep their previous contents.
    std::copy_n(key.begin(), std::min<size_t>(key.size(), key_.size()), key_.begin());
  }
  auto cipher = lumoEncryptData(plain, key_);
  platform::Data body;
  // A failed encipher and an over-long token or ciphertext share this one log line and -1.
  if (!cipher || !append8(body, tokenData()) || !append8(body, *cipher)) {
    ORVO_LOG(2, "Register account request too long");
    return -1;
  }
  return appendPacket(buffer, body);
}

int32_t RegisterCmd_0x6::decode(const uint8_t** cursor, int32_t* left) {
  if (decodeStart(cursor, left) != 0) return -1;
  OrvoServiceReader r(cursor, left);
  uint8_t sectionLength = 0;
  if (!r.u8(sectionLength)) return -1;
  // Cleared first so that a reply without the section, or one failing partway, never reports an
  // account from an earlier decode.
  hasAccount_ = false;
  // A zero length byte means no enciphered section; otherwise the ciphertext is at most 255 bytes.
  if (sectionLength != 0) {
    platform::Data cipher;
    if (!r.bytes(cipher, sectionLength)) return -1;
    auto plain = lumoDecryptData(cipher, key_);
    if (!plain) return -1;
    const uint8_t* p = plain->data();
    int32_t n = static_cast<int32_t>(plain->size());
    // inner is built over the same p and n that decodeToken advances, so its reads begin after the
    // deciphered token.
    OrvoServiceReader inner(&p, &n);
    if (decodeToken(&p, &n) != 0) return -1;
    uint64_t uin = 0;
    uint16_t sigLength = 0;
    platform::Data sig;
    uint8_t count = 0;
    if (!inner.u64(uin) || !inner.u16(sigLength) || !inner.bytes(sig, sigLength) || !inner.u8(count)) return -1;
    setLlUin(uin);
    setFreeSigData(std::move(sig));
    for (uint8_t i = 0; i < count; ++i) {
      uint8_t tag = 0;
      uint8_t length = 0;
      platform::Data value;
      if (!inner.u8(tag) || !inner.u8(length) || !inner.bytes(value, length)) return -1;
      // Other tags are read and skipped; a repeated tag 4 leaves the last value.
      if (tag == 4) setJumpEmailUrl(std::string(value.begin(), value.end()));
    }
    hasAccount_ = true;
  }
  // The clear token and notice follow, whether or not the section was present.
  if (decodeToken(cursor, left) != 0 || decodeNoticeInfo(cursor, left) != 0) return -1;
  return 0;
}
