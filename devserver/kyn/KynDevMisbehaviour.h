#pragma once
// The ways the long-connection server can spoil its answer to a command, for tests of the
// client's error paths.

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/foundation/Data.h"

struct KynDevMisbehaviour {
  enum class Kind {
    None,
    Silence,            // read the request, never answer
    Delay,              // answer after `delay`
    CloseFin,           // close the connection (FIN) instead of answering
    CloseReset,         // close with RST instead of answering
    Truncate,           // send the first half of the answer, then FIN
    SplitWrites,        // send the answer a few bytes at a time
    CorruptBody,        // flip a byte of the reply's body
    BadMagic,           // "kym" in place of "kyn"
    HugeTotalLength,    // announce a total length beyond what the connections accept
    HugeOriginLength,   // announce an uncompressed body length of almost 4 GiB
    IllegalUnitLength,  // announce a streamed unit of 3 bytes
    OtherMode,          // answer under `enc` and `key` instead of the request's
  };

  Kind kind = Kind::None;
  std::chrono::milliseconds delay{0};
  uint8_t enc = 0;
  platform::Data key;

  static KynDevMisbehaviour of(Kind kind) { return {kind, {}, 0, {}}; }
  static KynDevMisbehaviour delayBy(std::chrono::milliseconds d) { return {Kind::Delay, d, 0, {}}; }
  static KynDevMisbehaviour otherMode(uint8_t enc, platform::Data key = {}) {
    return {Kind::OtherMode, {}, enc, std::move(key)};
  }
};
