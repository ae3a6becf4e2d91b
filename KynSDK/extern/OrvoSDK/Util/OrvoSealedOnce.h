#pragma once
// Sealed answers heard once. The server seals tickets and transfer payloads under keys that
// outlive one request (a TGT's, an ST's) with a random salt, so the same sealed bytes never answer
// two requests: bytes taken already are an earlier answer written again by someone on the path
// (who can read each request's own key in its frame and re-seal the rest under it). The digests of
// the latest kRemembered sealed blocks taken in the process are kept, one memory per kind.

#include <cstddef>

#include "platform/foundation/Data.h"

class OrvoSealedOnce {
 public:
  static constexpr size_t kRemembered = 256;
  enum class Kind { TicketList, TransferPayload };

  // YES the first time these bytes are offered (they are remembered then); NO when they were taken.
  // Offer only bytes that opened under their key. Thread-safe.
  static bool take(Kind kind, platform::ByteView sealed);
};
