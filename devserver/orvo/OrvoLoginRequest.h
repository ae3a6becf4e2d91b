#pragma once
// One request as the devserver's login server read it, kept for tests: the frame and its client
// head, the login body's TLVs in order, what the server could check of the password block, and
// the transfer channel's body with its RVF block.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KynSDK/extern/OrvoSDK/Protocol/OrvoPkgHead.h"
#include "platform/foundation/Data.h"

struct OrvoLoginRequest {
  enum class Transport { Tcp, Http };

  // The RVF block of transfer types 2 and 3.
  struct Rvf {
    uint32_t serverTime = 0;
    uint32_t totalLength = 0;  // item 2
    uint32_t headLength = 0;   // item 3
    std::string uinText;
    uint32_t appVersion = 0;
    uint32_t appid = 0;
    platform::Data tgt;
    uint32_t tgtFieldLength = 0;
    uint32_t role = 0;
    platform::Data guid;
    platform::Data data;
    size_t blockLength = 0;
    size_t headEnd = 0;  // offset of the end of the GUID field
  };

  Transport transport = Transport::Tcp;
  platform::Data frame;
  uint16_t frameLength = 0;  // the length field
  OrvoClientPkgHead head;
  platform::Data key;
  size_t cipherLength = 0;
  bool deciphered = false;
  std::string error;  // why the request could not be read (empty when it could)
  // The reply's body before it was enciphered under the request's key (what it seals under the
  // A1 or ST key is in it as sent).
  platform::Data replyBody;

  // Commands 0x810 and 0x811.
  uint16_t subCommand = 0;
  uint16_t tlvCount = 0;
  std::vector<uint16_t> tags;
  std::map<uint16_t, platform::Data> values;  // tag -> value bytes (the last one of a tag)
  bool passwordBlockRead = false;             // 0x106 deciphered under the account's password key
  bool passwordMatched = false;               // and it carried the account's uin and password
  bool block144Opened = false;                // 0x144 deciphered under the A1 (or ticket) key

  // Command 0x812.
  uint8_t tranType = 0;
  uint16_t payloadLength = 0;
  uint32_t appid = 0;
  uint32_t role = 0;
  platform::Data st;
  platform::Data payload;              // as sent
  std::optional<uint32_t> serverTime;  // types 0 and 1
  std::optional<platform::Data> data;  // the caller's data, when it could be read
  std::optional<Rvf> rvf;

  // What was answered (none when the server did not answer).
  std::optional<uint8_t> replyCode;

  bool hasTag(uint16_t tag) const { return values.count(tag) != 0; }
};
