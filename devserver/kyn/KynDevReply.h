#pragma once
// What a command handler of the long-connection server answers. By default the reply goes out in
// the request's encryption mode under the key that opened it, with the request's command, seqNo,
// uin and app id; its body is compressed at the head level when the request's was, and as a
// business body when the request's "busiCompCtl" accepts it. Units, when given, follow the head
// packet as a streamed reply (flag 0x10).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Brio/uvo/UniAttribute.h"
#include "platform/foundation/Data.h"

struct KynDevReply {
  // No answer at all.
  bool silent = false;
  std::optional<std::string> command;
  short kynCode = 0;
  short bizCode = 0;
  platform::Data body;
  uvo::UniAttribute<> extra;
  // Head-level compression of the packed downstream (default: as the request did).
  std::optional<bool> compressPacket;
  // Business-body compression (default: when the request's "busiCompCtl" accepts it).
  std::optional<bool> compressBody;
  // The pieces of a streamed reply, each one unit.
  std::vector<platform::Data> units;
  bool compressUnits = false;
  // Flags ORed into the head.
  uint32_t extraFlags = 0;
  // Another mode or key than the request's (a server that misbehaves).
  std::optional<uint8_t> enc;
  std::optional<platform::Data> key;

  static KynDevReply with(platform::Data body) {
    KynDevReply r;
    r.body = std::move(body);
    return r;
  }
  static KynDevReply none() {
    KynDevReply r;
    r.silent = true;
    return r;
  }
};
