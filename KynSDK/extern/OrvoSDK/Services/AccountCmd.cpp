/*
 * Frames account-service requests and parses the head and account data of their replies.
 * appendPacket checks the size, then has encodeAccountHead write length, command, sub-command,
 * client IP, key type and key ahead of the body and a closing kEtx byte. decodeOwnHead runs
 * decodeAccountHead, which checks the length and stores sub-command, result and key type, then
 * requires the reply command to match the request's.
 */
#include "KynSDK/extern/OrvoSDK/Services/AccountCmd.h"

#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoPlatformInfo.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLog.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"
#include "KynSDK/extern/OrvoSDK/Tlv/OrvoTlvWire.h"

int32_t AccountCmd::encodeAccountHead(platform::Data& buffer, uint16_t pkgLen) {
  auto info = orvo_platform_info_shared();
  const uint32_t clientIp = info ? info->clientIp() : 0;
  // The length field counts head, key and body but not the closing kEtx byte that appendPacket
  // adds.
  orvoAppendU16(buffer, static_cast<uint16_t>(kHeadLength + keyData().size() + pkgLen));
  orvoAppendU16(buffer, wCmd());
  orvoAppendU16(buffer, wSubCmd());
  orvoAppendU8(buffer, 0);
  orvoAppendU8(buffer, 0);
  orvoAppendU32(buffer, clientIp);
  orvoAppendU16(buffer, 0);
  orvoAppendU8(buffer, cKeyType());
  orvoAppendU16(buffer, static_cast<uint16_t>(keyData().size()));
  orvoAppendBytes(buffer, keyData());
  return 0;
}

int32_t AccountCmd::appendPacket(platform::Data& buffer, const platform::Data& body) {
  const size_t total = kHeadLength + keyData().size() + body.size() + 1;
  // The size, closing byte included, is checked before anything is written, so a -1 leaves the
  // buffer unchanged.
  if (total > kMaxRequestLength) {
    ORVO_LOG(2, "Account request too long: {} bytes", total);
    return -1;
  }
  buffer.reserve(buffer.size() + total);
  encodeAccountHead(buffer, static_cast<uint16_t>(body.size()));
  orvoAppendBytes(buffer, body);
  orvoAppendU8(buffer, kEtx);
  return 0;
}

int32_t AccountCmd::decodeAccountHead(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  uint16_t length = 0;
  if (!r.u16(length)) return -1;
  // As in the request, the field counts every byte but one: a 40-byte reply leaves 38 after the
  // field and needs 39.
  if (static_cast<int64_t>(length) != static_cast<int64_t>(*left) + 1) {
    ORVO_LOG(2, "Account return pkg len error, recv={}, pkghead={}", *left + 1, length);
    return -1;
  }
  uint16_t subCmd = 0;
  uint8_t result = 0;
  uint8_t keyType = 0;
  uint16_t keyLength = 0;
  // The skipped byte and the result byte sit where the request has its two zero bytes, and the six
  // skipped bytes where it has the client IP and two zero bytes. rspCmd_ is written even when a
  // later field is short.
  if (!r.u16(rspCmd_) || !r.u16(subCmd) || !r.skip(1) || !r.u8(result) || !r.skip(6) || !r.u8(keyType) ||
      !r.u16(keyLength) || !r.skip(keyLength)) {
    return -1;
  }
  setWSubCmd(subCmd);
  setCResult(result);
  setCKeyType(keyType);
  return 0;
}

int32_t AccountCmd::decodeOwnHead(const uint8_t** cursor, int32_t* left) {
  if (decodeAccountHead(cursor, left) != 0) return -1;
  if (rspCmd_ != wCmd()) {
    ORVO_LOG(2, "Account rsp cmd=0x{:x} for request cmd=0x{:x}", rspCmd_, wCmd());
    return -1;
  }
  return 0;
}

std::shared_ptr<OrvoAccountInfo> AccountCmd::decodeAccountInfo(const uint8_t** cursor, int32_t* left) {
  OrvoServiceReader r(cursor, left);
  uint8_t accountLength = 0;
  platform::Data account;
  uint16_t count = 0;
  // Any short field, including one inside the attribute loop, returns null and drops what was
  // read, e.g. a count of 2 with one complete attribute.
  if (!r.u8(accountLength) || !r.bytes(account, accountLength) || !r.u16(count)) return nullptr;
  auto info = std::make_shared<OrvoAccountInfo>();
  info->setAccount(std::string(account.begin(), account.end()));
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t id = 0;
    uint16_t dataLength = 0;
    platform::Data data;
    if (!r.u16(id) || !r.u16(dataLength) || !r.bytes(data, dataLength)) return nullptr;
    info->mutableAttrArray().push_back(std::make_shared<OrvoAccountAttrInfo>(id, std::move(data)));
  }
  return info;
}
