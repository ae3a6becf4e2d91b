#pragma once
// The QR-code login packets: verify (0x13) and confirm (0x14). A request is STX 0x02, a 28-byte
// database head, a 14-byte client head, the body and ETX 0x03; all integers big-endian, every
// length prefix a u16 byte count, texts UTF-8.
//
// Database head: u16 wPkgLen (the whole packet, STX to ETX), u16 wCommand, u16 wServerId, u32
// dwClientIP, u16 wClientPort, u32 dwConnIP, u16 wConnPort, u32 dwIfaceIP, u16 wIfacePort, byte
// cProcessSeq, byte cDbID, u16 wPad. Client head: u16 wVersion (0x0020), u32 dwSeq, u64 ddwUin.
//
// A reply is a start byte, both heads (wPkgLen must be the reply's length, wCommand the request's),
// a u16-prefixed reserved text, the uin (the request's), the result byte, then either the error
// message (result not 0) or the body of the command, and an end byte.
//
// Requests whose fields do not fit their u16 lengths are refused by the encoder (-1), never cut.

#include <cstdint>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoProtocolBuff.h"

class QRCodeCmd : public OrvoProtocolBuff {
 public:
  static constexpr uint8_t kStx = 0x02;
  static constexpr uint8_t kEtx = 0x03;
  static constexpr uint16_t kVersion = 0x0020;
  static constexpr size_t kDBHeadLength = 28;
  static constexpr size_t kCldHeadLength = 14;

  struct DBPkgHead {
    uint16_t wPkgLen = 0;
    uint16_t wCommand = 0;
    uint16_t wServerId = 0;
    uint32_t dwClientIP = 0;
    uint16_t wClientPort = 0;
    uint32_t dwConnIP = 0;
    uint16_t wConnPort = 0;
    uint32_t dwIfaceIP = 0;
    uint16_t wIfacePort = 0;
    uint8_t cProcessSeq = 0;
    uint8_t cDbID = 0;
    uint16_t wPad = 0;
  };
  struct CldPkgHead {
    uint16_t wVersion = kVersion;
    uint32_t dwSeq = 0;
    uint64_t ddwUin = 0;
  };

  QRCodeCmd() {
    setCStx(kStx);
    setCEtx(kEtx);
  }
  int32_t encode(platform::Data&) override { return 0; }
  int32_t decode(const uint8_t**, int32_t*) override { return 0; }

  // Append a head; 0.
  int32_t encodeQRCodeDBPkgHead(platform::Data& buffer) const;
  int32_t encodeQRCodeCldPkgHead(platform::Data& buffer) const;
  // Read a head into this object's; 0, or -1 when the bytes run out.
  int32_t decodeQRCodeDBPkgHead(const uint8_t** cursor, int32_t* left);
  int32_t decodeQRCodeCldPkgHead(const uint8_t** cursor, int32_t* left);

  void SetPkgLen(uint16_t value) { stDBPkgHead_.wPkgLen = value; }
  uint16_t PkgLen() const { return stDBPkgHead_.wPkgLen; }
  void SetPkgCmd(uint16_t value) { stDBPkgHead_.wCommand = value; }
  uint16_t PkgCmd() const { return stDBPkgHead_.wCommand; }
  void SetPkgClientIP(uint32_t value) { stDBPkgHead_.dwClientIP = value; }
  uint32_t PkgClientIP() const { return stDBPkgHead_.dwClientIP; }
  void SetPkgUin(uint64_t value) { stCldPkgHead_.ddwUin = value; }
  uint64_t PkgUin() const { return stCldPkgHead_.ddwUin; }
  const DBPkgHead& stDBPkgHead() const { return stDBPkgHead_; }
  const CldPkgHead& stCldPkgHead() const { return stCldPkgHead_; }

 protected:
  // STX and both heads, with wPkgLen set to `total`; false when `total` exceeds 65535.
  bool beginPacket(platform::Data& buffer, size_t total);
  // Start byte, both heads and their checks, reserved text, uin check and result byte; then the
  // error message when the result is not 0. True when the command's own body follows (result 0).
  int32_t decodeCommon(const uint8_t** cursor, int32_t* left, bool& bodyFollows);
  // dwStTime and the application name of a successful reply.
  int32_t decodeStTimeAndAppName(const uint8_t** cursor, int32_t* left);
  // The end byte; 0 or -1.
  static int32_t decodeEnd(const uint8_t** cursor, int32_t* left);
  // A u16 length prefix with the bytes (callers check the length first).
  static void appendBlock16(platform::Data& out, platform::ByteView bytes);
  // Reserved text, appid, uin, key and ticket as both requests carry them.
  void appendCommonBody(platform::Data& out) const;
  // Bytes of the fields above, prefixes included; none when one does not fit its prefix.
  std::optional<size_t> commonBodyLength() const;
  void logHeads() const;

  DBPkgHead stDBPkgHead_;
  CldPkgHead stCldPkgHead_;

  ORVO_PROPERTY(uint8_t, cStx, setCStx);
  ORVO_PROPERTY(uint8_t, cEtx, setCEtx);
  ORVO_PROPERTY(uint16_t, wCmd, setWCmd);
  ORVO_PROPERTY(uint8_t, cResult, setCResult);
  // Reply results of both commands.
  ORVO_PROPERTY(uint32_t, dwStTime, setDwStTime);
  ORVO_PROPERTY(std::optional<std::string>, appName, setAppName);
  ORVO_PROPERTY(std::optional<std::string>, errMsg, setErrMsg);
  // Request fields of both commands.
  ORVO_PROPERTY(std::optional<std::string>, reserved, setReserved);
  ORVO_PROPERTY(uint32_t, dwAppid, setDwAppid);
  ORVO_PROPERTY(uint64_t, ddwUin, setDdwUin);
  ORVO_PROPERTY(platform::Data, qrCodeSig, setQrCodeSig);
  ORVO_PROPERTY(platform::Data, clientSt, setClientSt);
};
