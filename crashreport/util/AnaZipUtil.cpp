/*
 * Hands out the shared gzip compressor and writes gzip by hand around a raw zlib deflate stream.
 * getAnaZipUtil lazily creates one GZipAnaZipUtil under a mutex and returns it for every type-2
 * request.
 */
#include "crashreport/util/AnaZipUtil.h"

#include <zlib.h>

#include <climits>
#include <mutex>

#include "crashreport/util/GZipAnaZipUtil.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

std::shared_ptr<AnaZip> AnaZipUtil::getAnaZipUtil(int type) {
  static std::mutex mutex;
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<std::shared_ptr<AnaZip>> gzipHolder;
  std::shared_ptr<AnaZip>& gzip = *gzipHolder;
  std::lock_guard lock(mutex);
  if (type != kGZip) {
    TWYN_LOG_ERROR("ERROR: unsupported zip type");
    return nullptr;
  }
  if (!gzip) gzip = std::make_shared<GZipAnaZipUtil>();
  return gzip;
}

std::optional<platform::Data> AnaZipUtil::gzipCompress(platform::ByteView data) {
  // Keeps the output capacity, twice the input plus 10, within zlib's unsigned int counters.
  if (data.size() > (UINT_MAX - 10) / 2) return std::nullopt;
  z_stream stream{};
  // Window bits -15 give raw deflate with no zlib wrapper, so the gzip header and trailer are
  // written here.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  platform::Data out = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF};
  size_t capacity = data.size() * 2 + 10;
  out.resize(10 + capacity);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data() + 10;
  stream.avail_out = static_cast<uInt>(capacity);
  // A single Z_FINISH call; if the buffer is too small the stream does not end and nothing is
  // returned.
  int result = deflate(&stream, Z_FINISH);
  size_t produced = stream.total_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  out.resize(10 + produced);
  uLong crc = crc32(0L, data.data(), static_cast<uInt>(data.size()));
  uint32_t size = static_cast<uint32_t>(data.size());
  // Example: a 300-byte input stores its length as 2C 01 00 00, lowest byte first.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  return out;
}
