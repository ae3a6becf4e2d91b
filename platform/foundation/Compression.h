#pragma once
// zlib, gzip and raw deflate streams (zlib underneath). Inflating always runs under an output cap:
// a small input that expands without end (a decompression bomb) ends as `kTooLarge` once the cap is
// reached, never as unbounded memory.

#include <cstddef>
#include <optional>

#include "platform/foundation/Data.h"

namespace platform {

enum class CompressionFormat {
  kZlib,  // RFC 1950
  kGzip,  // RFC 1952
  kRaw,   // RFC 1951, no header
  kAuto,  // inflating only: zlib or gzip, told by the header
};

enum class CompressionError { kNone, kCorrupt, kTruncated, kTooLarge };

class Compression {
 public:
  // The cap of an inflate that names none.
  static constexpr size_t kDefaultMaxOutput = 64u * 1024 * 1024;
  static constexpr int kDefaultLevel = -1;  // zlib's default (6)

  // Absent only when zlib cannot set up (no memory) or the level is outside -1...9.
  static std::optional<Data> deflate(ByteView input, CompressionFormat format = CompressionFormat::kZlib,
                                     int level = kDefaultLevel);
  // The inflated bytes of one complete stream (bytes after its end are ignored); absent on a corrupt
  // or truncated stream or one inflating past `maxOutput`, with the reason in `error`.
  static std::optional<Data> inflate(ByteView input, CompressionFormat format = CompressionFormat::kAuto,
                                     size_t maxOutput = kDefaultMaxOutput, CompressionError* error = nullptr);
};

}  // namespace platform
