#pragma once
// How the devserver's login server answers the next matching request, for tests of the client's
// paths: the reply code and extra TLVs (outside or inside the enciphered 0x119 list), a malformed
// frame, a transfer-channel reply of its own making, or a fault on the connection (drop, delay,
// RST, FIN, an HTTP status).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Data.h"

class OrvoTlv;

struct OrvoLoginScript {
  enum class Transport { Any, Tcp, Http };
  // What is done with the connection instead of (or before) answering.
  enum class Action { Answer, Drop, Reset, Fin, HttpStatus };
  // How the reply frame is spoiled.
  enum class Form {
    Normal,
    BadStart,            // the first byte is not 0x02
    BadEnd,              // the last byte is not 0x03
    LengthBelowMinimum,  // only a 16-byte head announcing 10 bytes
    LengthAboveCap,      // only a 16-byte head announcing 0xFFFF bytes
    WrongKey,            // the body under another key than the request's
    ShortBody,           // a body of the sub-command alone
    BadTlvList,          // a TLV count with fewer TLVs behind it
    Wrong119Key,         // TLV 0x119 under another key than the A1 key
  };

  // Which requests it answers: a command (0 any), a sub-command (none: any) and a transport.
  uint16_t command = 0;
  std::optional<uint16_t> subCommand;
  Transport transport = Transport::Any;
  // Answers one request, or every matching request until the scripts are cleared.
  bool once = true;

  Action action = Action::Answer;
  std::chrono::milliseconds delay{0};
  int httpStatus = 200;
  Form form = Form::Normal;

  // Login commands: the reply code, and whether the TLVs the server would send anyway go too.
  std::optional<uint8_t> replyCode;
  bool keepDefaultTlvs = true;
  // Encoded TLVs (tag, length, value) added to the reply, and to the 0x119 list (under the A1 key
  // of the request, or the session of its 0x104).
  std::vector<platform::Data> tlvs;
  std::vector<platform::Data> innerTlvs;

  // Transfer channel (0x812): reply code, type, payload (plain; enciphered under the ST key for
  // types 1 and 2 unless rawPayload), reserved bytes, and overrides of the two length fields.
  std::optional<uint8_t> tranReplyCode;
  std::optional<uint8_t> tranType;
  std::optional<platform::Data> tranPayload;
  bool rawPayload = false;
  platform::Data tranReserved;
  std::optional<uint8_t> tranReservedLength;
  std::optional<uint16_t> tranDataLength;

  // The encoded form of a TLV object, or of a tag with raw value bytes.
  static platform::Data encoded(const std::shared_ptr<OrvoTlv>& tlv);
  static platform::Data encoded(uint16_t tag, platform::ByteView value);

  static OrvoLoginScript code(uint8_t replyCode, uint16_t command = 0) {
    OrvoLoginScript s;
    s.command = command;
    s.replyCode = replyCode;
    return s;
  }
  static OrvoLoginScript fault(Action action, uint16_t command = 0) {
    OrvoLoginScript s;
    s.command = command;
    s.action = action;
    return s;
  }
  static OrvoLoginScript malformed(Form form, uint16_t command = 0) {
    OrvoLoginScript s;
    s.command = command;
    s.form = form;
    return s;
  }
};
