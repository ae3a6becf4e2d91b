#include "platform/foundation/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

int windowBits(CompressionFormat format) {
  switch (format) {
    case CompressionFormat::kZlib: return MAX_WBITS;
    case CompressionFormat::kGzip: return MAX_WBITS + 16;
    case CompressionFormat::kRaw: return -MAX_WBITS;
    case CompressionFormat::kAuto: return MAX_WBITS + 32;
  }
  return MAX_WBITS;
}

// zlib counts in 32-bit units: feed and drain at most this much per call.
constexpr size_t kChunk = 256 * 1024;
// The room a small inflate starts with: its output is first guessed from its input (a CGI answer
// of a few hundred bytes inflates to a few KB), then the room doubles up to kChunk as it fills.
constexpr size_t kFirstInflateRoom = 4 * 1024;
constexpr size_t kInflateRatioGuess = 4;

}  // namespace

std::optional<Data> Compression::deflate(ByteView input, CompressionFormat format, int level) {
  if (format == CompressionFormat::kAuto) format = CompressionFormat::kZlib;
  if (level < -1 || level > 9) return std::nullopt;
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, windowBits(format), 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  Data out;
  size_t fed = 0;
  int result = Z_OK;
  unsigned char empty = 0;
  // What fits the whole stream when the input is small (one call), a chunk at a time otherwise.
  size_t room = std::min<size_t>(kChunk, deflateBound(&stream, static_cast<uLong>(std::min(input.size(), kChunk))));
  while (result != Z_STREAM_END) {
    if (stream.avail_in == 0 && fed < input.size()) {
      size_t n = std::min(kChunk, input.size() - fed);
      stream.next_in = const_cast<Bytef*>(input.data() + fed);
      stream.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    if (input.empty()) stream.next_in = &empty;
    size_t before = out.size();
    out.resize(before + room);
    stream.next_out = out.data() + before;
    stream.avail_out = static_cast<uInt>(room);
    result = ::deflate(&stream, fed == input.size() ? Z_FINISH : Z_NO_FLUSH);
    out.resize(before + (room - stream.avail_out));
    room = kChunk;
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      deflateEnd(&stream);
      return std::nullopt;
    }
  }
  deflateEnd(&stream);
  return out;
}

std::optional<Data> Compression::inflate(ByteView input, CompressionFormat format, size_t maxOutput,
                                         CompressionError* error) {
  auto fail = [&](CompressionError e) -> std::optional<Data> {
    if (error) *error = e;
    return std::nullopt;
  };
  if (error) *error = CompressionError::kNone;
  z_stream stream{};
  if (inflateInit2(&stream, windowBits(format)) != Z_OK) return fail(CompressionError::kCorrupt);
  Data out;
  size_t fed = 0;
  int result = Z_OK;
  unsigned char empty = 0;
  stream.next_in = &empty;
  size_t step = std::clamp(input.size() * kInflateRatioGuess, kFirstInflateRoom, kChunk);
  while (true) {
    if (stream.avail_in == 0 && fed < input.size()) {
      size_t n = std::min(kChunk, input.size() - fed);
      stream.next_in = const_cast<Bytef*>(input.data() + fed);
      stream.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    // Never give zlib room past the cap: one byte more than the cap tells a stream that overflows it.
    size_t limit = maxOutput == SIZE_MAX ? SIZE_MAX : maxOutput + 1;
    size_t room = std::min(step, limit - out.size());
    size_t before = out.size();
    out.resize(before + room);
    stream.next_out = out.data() + before;
    stream.avail_out = static_cast<uInt>(room);
    result = ::inflate(&stream, Z_NO_FLUSH);
    out.resize(before + (room - stream.avail_out));
    step = std::min(kChunk, step * 2);
    if (result == Z_STREAM_END) break;
    if (out.size() > maxOutput) {
      inflateEnd(&stream);
      return fail(CompressionError::kTooLarge);
    }
    if (result == Z_BUF_ERROR && stream.avail_in == 0 && fed == input.size()) {
      inflateEnd(&stream);
      return fail(CompressionError::kTruncated);
    }
    if (result != Z_OK && result != Z_BUF_ERROR) {
      inflateEnd(&stream);
      return fail(CompressionError::kCorrupt);
    }
  }
  inflateEnd(&stream);
  if (out.size() > maxOutput) return fail(CompressionError::kTooLarge);
  return out;
}

}  // namespace platform
