#pragma once
// The platform's message digests (OpenSSL underneath): one function for every digest the system takes.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

namespace platform {

class Digest {
 public:
  enum class Algorithm { kMD5, kSHA1, kSHA256 };

  static size_t size(Algorithm algorithm);  // 16, 20 or 32 bytes
  // The digest of the bytes; empty when the crypto library refuses the algorithm (a FIPS-only
  // configuration has no MD5), so a failure is never mistaken for a digest.
  static Data compute(Algorithm algorithm, ByteView bytes);
  // Writes the digest to `out`, which holds at least size(algorithm) bytes; false (and `out`
  // zero-filled) when the crypto library refuses the algorithm.
  static bool compute(Algorithm algorithm, ByteView bytes, uint8_t* out);

  static Data md5(ByteView bytes) { return compute(Algorithm::kMD5, bytes); }
  static Data md5(std::string_view text);
  static Data sha1(ByteView bytes) { return compute(Algorithm::kSHA1, bytes); }
  static Data sha256(ByteView bytes) { return compute(Algorithm::kSHA256, bytes); }
  // Lower-case hex of the MD5 of a text (empty on failure).
  static std::string md5Hex(std::string_view text);
};

}  // namespace platform
