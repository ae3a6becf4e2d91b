/*
 * Runs zlib compression and inflation on one deflate and one inflate state per thread.
 * threadStreams returns the calling thread's ThreadStreams, whose deflating and inflating reset a
 * state already set up or set a new one up. The three entry points point that state at the
 * caller's input and output and run it. Calls on different threads never share a z_stream, and
 * each call leaves the state to be reset by the next.
 */
#include "KynSDK/Protocol/KynZlibStream.h"

#include <zlib.h>

#include <algorithm>

namespace KYN {

namespace {

// A thread's deflate and inflate states, set up on first use and ended with the thread.
struct ThreadStreams {
  z_stream deflater{};
  z_stream inflater{};
  bool deflaterReady = false;
  bool inflaterReady = false;

  ~ThreadStreams() {
    if (deflaterReady) deflateEnd(&deflater);
    if (inflaterReady) inflateEnd(&inflater);
  }

  z_stream* deflating() {
    if (deflaterReady) {
      // A state that cannot be reset is ended and set up again rather than reused.
      if (deflateReset(&deflater) == Z_OK) return &deflater;
      deflateEnd(&deflater);
      deflaterReady = false;
    }
    // Zeroed so zalloc, zfree and opaque are null and zlib uses its own allocator.
    deflater = z_stream{};
    if (deflateInit(&deflater, Z_DEFAULT_COMPRESSION) != Z_OK) return nullptr;
    deflaterReady = true;
    return &deflater;
  }

  z_stream* inflating() {
    if (inflaterReady) {
      if (inflateReset(&inflater) == Z_OK) return &inflater;
      inflateEnd(&inflater);
      inflaterReady = false;
    }
    inflater = z_stream{};
    if (inflateInit(&inflater) != Z_OK) return nullptr;
    inflaterReady = true;
    return &inflater;
  }
};

ThreadStreams& threadStreams() {
  // thread_local: built on a thread's first call and destroyed at its exit, which ends both
  // streams.
  thread_local ThreadStreams streams;
  return streams;
}

}  // namespace

int KynZlibStream::compress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen) {
  static const uint8_t kEmpty = 0;
  z_stream* stream = threadStreams().deflating();
  if (!stream) return Z_MEM_ERROR;
  // A null src is replaced by one readable byte; with srcLen 0 this compresses empty input.
  stream->next_in = const_cast<Bytef*>(src ? src : &kEmpty);
  stream->avail_in = srcLen;
  stream->next_out = dst;
  stream->avail_out = *dstLen;
  const int result = deflate(stream, Z_FINISH);
  // With Z_FINISH, Z_OK means the output room ran out before the end, reported as Z_BUF_ERROR;
  // total_out counts this call only because the state was just reset.
  if (result != Z_STREAM_END) return result == Z_OK ? Z_BUF_ERROR : result;
  *dstLen = static_cast<uint32_t>(stream->total_out);
  return Z_OK;
}

int KynZlibStream::uncompress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen) {
  static const uint8_t kEmpty = 0;
  z_stream* stream = threadStreams().inflating();
  if (!stream) return Z_MEM_ERROR;
  stream->next_in = const_cast<Bytef*>(src ? src : &kEmpty);
  stream->avail_in = srcLen;
  stream->next_out = dst;
  stream->avail_out = *dstLen;
  const int result = inflate(stream, Z_FINISH);
  if (result == Z_STREAM_END) {
    *dstLen = static_cast<uint32_t>(stream->total_out);
    return Z_OK;
  }
  // A stream that asks for a preset dictionary gets none and counts as damaged.
  if (result == Z_NEED_DICT) return Z_DATA_ERROR;
  // Stopped short of the end: with the room used up the room was too small, otherwise the stream
  // was cut short.
  if (result == Z_BUF_ERROR || result == Z_OK) return stream->avail_out == 0 ? Z_BUF_ERROR : Z_DATA_ERROR;
  return result;
}

int KynZlibStream::uncompressGrowing(std::vector<uint8_t>& out, uint32_t maxLen, const uint8_t* src,
                                     uint32_t srcLen) {
  static const uint8_t kEmpty = 0;
  out.clear();
  z_stream* stream = threadStreams().inflating();
  if (!stream) return Z_MEM_ERROR;
  stream->next_in = const_cast<Bytef*>(src ? src : &kEmpty);
  stream->avail_in = srcLen;
  // One byte beyond the limit tells a stream of exactly maxLen bytes from a longer one.
  const size_t limit = static_cast<size_t>(maxLen) + 1;
  // Starts at 4096 bytes, or at maxLen + 1 when that is smaller: maxLen 100 gives 101.
  out.resize(std::min<size_t>(limit, kInitialGrowingRoom));
  size_t produced = 0;
  for (;;) {
    stream->next_out = out.data() + produced;
    stream->avail_out = static_cast<uInt>(out.size() - produced);
    const int result = inflate(stream, Z_NO_FLUSH);
    produced = out.size() - stream->avail_out;
    // More than maxLen bytes came out, so the stream is too long; the loop ends in Z_BUF_ERROR.
    if (produced > maxLen) break;
    if (result == Z_STREAM_END) {
      out.resize(produced);
      return Z_OK;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) {
      out.clear();
      return result == Z_NEED_DICT ? Z_DATA_ERROR : result;
    }
    if (stream->avail_out != 0) {
      // Room left and no end: the input ran out before the stream did.
      out.clear();
      return Z_DATA_ERROR;
    }
    // Doubles, capped at maxLen + 1: maxLen 10000 gives 4096, 8192, then 10001. Filling those
    // 10001 bytes makes produced exceed maxLen.
    out.resize(std::min(limit, out.size() * 2));
  }
  // Reached only through the break for an over-long stream.
  out.clear();
  return Z_BUF_ERROR;
}

}  // namespace KYN
