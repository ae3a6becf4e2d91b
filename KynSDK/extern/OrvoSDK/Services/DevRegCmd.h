#pragma once
// The device push registration packets: register (1), offline (2) and report (3). A request is STX
// 0x02, the 51-byte push head, the body and ETX 0x03; a reply is the same frame without a body.
// All integers big-endian, every length prefix a u16 byte count, texts UTF-8.
//
// Push head: u16 wPkgLen (the whole packet, STX to ETX), u16 wVer (1), u16 wCmd, u32 dwSeq, byte
// cResult (the server's result in replies), u32 dwAppid, u32 dwSubAppid, u64 ddwUin, 16 bytes
// sGuid (the device GUID; a shorter one is padded with zeros, a longer one refused), u64 ddwResv.
//
// Requests whose fields do not fit are refused by the encoder (-1), never cut.

#include <cstdint>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoProtocolBuff.h"

class DevRegCmd : public OrvoProtocolBuff {
 public:
  static constexpr uint8_t kStx = 0x02;
  static constexpr uint8_t kEtx = 0x03;
  static constexpr size_t kHeadLength = 51;
  static constexpr size_t kGuidLength = 16;

  struct PushPkgHead {
    uint16_t wPkgLen = 0;
    uint16_t wVer = 1;
    uint16_t wCmd = 0;
    uint32_t dwSeq = 0;
    uint8_t cResult = 0;
    uint32_t dwAppid = 0;
    uint32_t dwSubAppid = 0;
    uint64_t ddwUin = 0;
    uint64_t ddwResv = 0;
  };

  DevRegCmd() {
    setCStx(kStx);
    setCEtx(kEtx);
  }
  int32_t encode(platform::Data&) override { return 0; }
  // A reply: start byte, head (its length must be the reply's, its command this one's), end byte.
  // The reply's GUID replaces the command's. 0 or -1.
  int32_t decode(const uint8_t** cursor, int32_t* left) override;

  // Appends the head; -1 (nothing appended) for a GUID longer than 16 bytes.
  int32_t encodePushPkgHead(platform::Data& buffer) const;
  // Reads the head; 0, or -1 when the bytes run out.
  int32_t decodePushPkgHead(const uint8_t** cursor, int32_t* left);

  void SetPkgLen(uint16_t value) { head_.wPkgLen = value; }
  uint16_t PkgLen() const { return head_.wPkgLen; }
  void SetPkgCmd(uint16_t value) { head_.wCmd = value; }
  uint16_t PkgCmd() const { return head_.wCmd; }
  void SetPkgUin(uint64_t value) { head_.ddwUin = value; }
  uint64_t PkgUin() const { return head_.ddwUin; }
  void SetPkgAppid(uint32_t appid, uint32_t subAppid) {
    head_.dwAppid = appid;
    head_.dwSubAppid = subAppid;
  }
  uint32_t PkgAppid() const { return head_.dwAppid; }
  uint32_t PkgSubAppid() const { return head_.dwSubAppid; }
  void SetPkgGuid(platform::Data guid) { setGuid(std::move(guid)); }
  const platform::Data& PkgGuid() const { return guid(); }
  void SetPkgResult(uint8_t value) { head_.cResult = value; }
  uint8_t PkgResult() const { return head_.cResult; }
  const PushPkgHead& stPushPkgHead() const { return head_; }

 protected:
  // STX, head with wPkgLen = `total`, body, ETX; -1 (nothing appended) when it does not fit.
  int32_t appendPacket(platform::Data& buffer, const platform::Data& body);

  PushPkgHead head_;

  ORVO_PROPERTY(uint8_t, cStx, setCStx);
  ORVO_PROPERTY(uint8_t, cEtx, setCEtx);
  ORVO_PROPERTY(uint16_t, wCmd, setWCmd);
  ORVO_PROPERTY(platform::Data, guid, setGuid);
};
