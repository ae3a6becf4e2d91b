#pragma once
// Sealed answers heard once. The server seals tickets and transfer payloads under keys that
// outlive one request, and one run of the app (a TGT's, an ST's: the tickets are stored), with a
// random salt, so the same sealed bytes never answer two requests: bytes taken already are an
// earlier answer written again by someone on the path (who can read each request's own key in its
// frame and re-seal the rest under it). The digests of the latest kRemembered sealed blocks taken
// are kept, one memory per kind, and stored in the app's library folder so that a later run
// remembers them too, and so does every process of the app that shares the folder (the store is
// read again under a file lock before each take).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

class OrvoSealedOnce {
 public:
  static constexpr size_t kRemembered = 256;
  static constexpr size_t kDigestLength = 32;
  enum class Kind { TicketList, TransferPayload };

  // YES the first time these bytes are offered (they are remembered then); NO when they were taken,
  // in this run or an earlier one. Offer only bytes that opened under their key. Thread-safe.
  static bool take(Kind kind, platform::ByteView sealed);
  // The digests a store holds, oldest first; none for bytes that are no store (not whole digests,
  // or more than kRemembered of them).
  static std::optional<std::vector<std::string>> digestsOfStore(platform::ByteView bytes);
  // The stored memory of the kind.
  static std::string storePath(Kind kind);
  // Forgets what this process holds in memory (what a new run starts with): the stored memory is
  // read again at the next take.
  static void forgetInMemoryForTesting();
};
