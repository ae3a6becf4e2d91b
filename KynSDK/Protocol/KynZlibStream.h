#pragma once
// KynZlibStream: one-call zlib compression and inflation (zlib header and Adler-32 trailer, the
// same bytes as zlib's compress() and uncompress()) on a deflate and an inflate state kept per
// thread and reset between calls. Setting up a deflate state costs far more than compressing a
// small packet body with it, so each thread sets its states up once and reuses them.

#include <cstdint>
#include <vector>

namespace KYN {

class KynZlibStream {
 public:
  // Compresses srcLen bytes at src into dst at zlib's default level. On entry *dstLen is the room
  // at dst (compressBound(srcLen) always suffices), on success the compressed length. Returns a
  // zlib code: Z_OK, Z_BUF_ERROR when the room is too small, Z_MEM_ERROR.
  static int compress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen);

  // Inflates one zlib stream of srcLen bytes at src into dst. On entry *dstLen is the room at dst,
  // on success the inflated length; bytes after the stream's end are ignored. Returns a zlib code:
  // Z_OK, Z_BUF_ERROR when the room is too small, Z_DATA_ERROR for a damaged or cut-short stream,
  // Z_MEM_ERROR.
  static int uncompress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen);

  // Inflates one zlib stream of srcLen bytes at src into out, which grows as bytes come out (from
  // a few KiB, doubling) and never beyond maxLen: a length a peer declared costs memory only once
  // that many bytes really come out. Returns Z_OK with out the inflated bytes, Z_BUF_ERROR when
  // the stream holds more than maxLen bytes, Z_DATA_ERROR for a damaged or cut-short stream,
  // Z_MEM_ERROR. out is emptied on failure.
  static int uncompressGrowing(std::vector<uint8_t>& out, uint32_t maxLen, const uint8_t* src, uint32_t srcLen);

  // The output room uncompressGrowing starts with (never more than maxLen).
  static constexpr uint32_t kInitialGrowingRoom = 4096;
};

}  // namespace KYN
