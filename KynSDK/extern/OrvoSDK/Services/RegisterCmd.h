#pragma once
// The registration packets: STX 0x02; u16 total length (body + 13); u16 wVer; u16 wCmd; byte
// extension length (4) and the extension (4 zero bytes in requests); the body; ETX 0x03. All
// integers big-endian; texts are UTF-8 behind a 1- or 2-byte length.
//
// A record carries one step: the facade fills it, encodes the request, and decodes the reply into
// the same record, which then holds both. Every reply starts with its reply code; replies to
// steps 1 to 4 then carry a coded section, replies to steps 1 to 6 a token, and every reply ends
// with the server's notice.
//
// Lengths that a field cannot state are refused by the encoder (-1), never wrapped.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "KynSDK/extern/OrvoSDK/Common/OrvoProperty.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoProtocolBuff.h"
#include "KynSDK/extern/OrvoSDK/Services/OrvoServiceReader.h"

class RegisterCmd : public OrvoProtocolBuff {
 public:
  static constexpr uint8_t kStx = 0x02;
  static constexpr uint8_t kEtx = 0x03;
  static constexpr uint16_t kFrameLength = 13;
  using Key = std::array<uint8_t, 16>;

  RegisterCmd() = default;
  int32_t encode(platform::Data&) override { return 0; }
  int32_t decode(const uint8_t**, int32_t*) override { return 0; }

  // Writes the head from the total length through the extension; 0.
  int32_t encodeRegHead(platform::Data& buffer, uint16_t pkgLen);
  // Reads the head after STX; 0 or -1 (the total length must be the bytes delivered).
  int32_t decodeRegHead(const uint8_t** cursor, int32_t* left);
  int32_t decodePic(const uint8_t** cursor, int32_t* left);
  int32_t decodeToken(const uint8_t** cursor, int32_t* left);
  int32_t decodeUpSms(const uint8_t** cursor, int32_t* left);
  int32_t decodeUrl(const uint8_t** cursor, int32_t* left);
  int32_t decodeNoticeInfo(const uint8_t** cursor, int32_t* left);
  int32_t decodeReturnInfo(const uint8_t** cursor, int32_t* left);

  // Whether the last reply carried a coded section.
  bool hasSection() const { return hasSection_; }

 protected:
  // STX, head, body, ETX; -1 when the body is too long for the length field.
  int32_t appendPacket(platform::Data& buffer, const platform::Data& body);
  // STX and head of a reply (the reply length is taken from the count on entry) and reply code.
  int32_t decodeStart(const uint8_t** cursor, int32_t* left);
  // The coded section of steps 1 to 4 for the reply code; `extraCode` is the step's own code
  // (4 for step 3, 5 for step 4), `allowSkip` whether code 255 is known.
  int32_t decodeSection(const uint8_t** cursor, int32_t* left, bool allowSkip, int32_t extraCode);
  // Section of reply code 4 or 5 (two u16 times); the subclasses that know them keep them.
  virtual bool takeTimes(uint8_t code, uint16_t first, uint16_t second);
  virtual void takeVerifyRst(uint32_t) {}
  // The 16-byte key of enciphered bodies and replies.
  static Key md5Key(const std::string& text);
  // 1-byte length + the bytes; false when longer than 255.
  static bool append8(platform::Data& out, platform::ByteView bytes);
  static bool appendText8(platform::Data& out, const std::string& text);

  bool hasSection_ = false;

  ORVO_PROPERTY(uint16_t, wVer, setWVer);
  ORVO_PROPERTY(uint16_t, wCmd, setWCmd);
  ORVO_PROPERTY(uint8_t, cReplayCode, setCReplayCode);
  ORVO_PROPERTY(platform::Data, tokenData, setTokenData);
  ORVO_PROPERTY(platform::Data, picData, setPicData);
  ORVO_PROPERTY(platform::Data, picSigData, setPicSigData);
  ORVO_PROPERTY(std::optional<std::string>, upSmsNo, setUpSmsNo);
  ORVO_PROPERTY(std::optional<std::string>, upSmsMsg, setUpSmsMsg);
  ORVO_PROPERTY(std::optional<std::string>, jumpUrl, setJumpUrl);
  ORVO_PROPERTY(std::optional<std::string>, noticeInfo, setNoticeInfo);
  ORVO_PROPERTY(std::optional<std::string>, returnInfo, setReturnInfo);
};
