#pragma once
// The binding service's packets: a 17-byte head with the key data (the SKEY ticket), a body per
// command, and a final 0x03 that the head's length does not count. The commands are search (1),
// bind (2, also carrying the SMS code) and unbind (3).
//
// Request head (big-endian): u16 L = 17 + key length + body length (without the 0x03); u16 wCmd;
// u16 wSubCmd (0); two zero bytes; u32 the client's address as the server last reported it;
// u16 0; byte cKeyType (1); u16 key length; the key.
// Reply head: u16 L (the bytes after it plus 1); u16 command; u16 sub-command; a byte; byte
// cResult; 6 bytes; byte cKeyType; u16 key length; the key, skipped.
//
// Texts behind a one-byte length take at most 255 bytes and a request stays below 65536 bytes;
// anything longer is refused by the encoder (-1), never cut.

#include <cstdint>
#include <memory>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoAccountAttrInfo.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoAccountInfo.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoProtocolBuff.h"

class AccountCmd : public OrvoProtocolBuff {
 public:
  using AttrArray = std::vector<std::shared_ptr<OrvoAccountAttrInfo>>;
  static constexpr uint16_t kHeadLength = 17;
  static constexpr uint8_t kEtx = 0x03;
  static constexpr size_t kMaxRequestLength = 65535;

  AccountCmd() { setCKeyType(1); }
  int32_t encode(platform::Data&) override { return 0; }
  int32_t decode(const uint8_t**, int32_t*) override { return 0; }

  // Appends the head for a body of `pkgLen` bytes (without its 0x03); 0.
  int32_t encodeAccountHead(platform::Data& buffer, uint16_t pkgLen);
  // Reads and checks the reply head (the command read goes to rspCmd); 0 or -1.
  int32_t decodeAccountHead(const uint8_t** cursor, int32_t* left);
  // One account record of a search reply, or none when it does not fit.
  std::shared_ptr<OrvoAccountInfo> decodeAccountInfo(const uint8_t** cursor, int32_t* left);

  // The command the last reply head named.
  uint16_t rspCmd() const { return rspCmd_; }

 protected:
  // Head, body and 0x03; -1 (nothing appended) when the request would not fit its length field.
  int32_t appendPacket(platform::Data& buffer, const platform::Data& body);
  // The reply head, then a check that it answers this command.
  int32_t decodeOwnHead(const uint8_t** cursor, int32_t* left);

  uint16_t rspCmd_ = 0;

  ORVO_PROPERTY(uint16_t, wCmd, setWCmd);
  ORVO_PROPERTY(uint16_t, wSubCmd, setWSubCmd);
  ORVO_PROPERTY(uint8_t, cResult, setCResult);
  ORVO_PROPERTY(uint8_t, cKeyType, setCKeyType);
  ORVO_PROPERTY(platform::Data, keyData, setKeyData);
  ORVO_PROPERTY(uint64_t, ddwUin, setDdwUin);
  ORVO_PROPERTY(uint32_t, dwAppid, setDwAppid);
};
