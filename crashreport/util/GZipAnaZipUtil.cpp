#include "crashreport/util/GZipAnaZipUtil.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "platform/foundation/Compression.h"

namespace {
// The growth step is half the input; tiny inputs grow by this much instead of by nothing.
constexpr size_t kMinStep = 64;
}  // namespace

std::optional<platform::Data> GZipAnaZipUtil::zip(platform::ByteView data) {
  if (data.empty()) return platform::Data();
  if (data.size() > UINT_MAX / 2) return std::nullopt;
  // The platform's one deflater; a gzip stream at zlib's default level, as before.
  return platform::Compression::deflate(data, platform::CompressionFormat::kGzip);
}

// Unzipping stays here: unlike the platform's inflater it hands back what a stream cut short
// inflated to so far, which the SDK's replies rely on.
std::optional<platform::Data> GZipAnaZipUtil::unzip(platform::ByteView data) {
  if (data.empty()) return platform::Data();
  if (data.size() > UINT_MAX / 2) return std::nullopt;
  z_stream stream{};
  if (inflateInit2(&stream, 47) != Z_OK) return std::nullopt;
  size_t step = std::max(data.size() / 2, kMinStep);
  platform::Data out(std::min(data.size() + step, kMaxInflatedBytes));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  int result = Z_OK;
  for (;;) {
    if (stream.total_out >= out.size()) {
      if (out.size() >= kMaxInflatedBytes) {
        inflateEnd(&stream);
        return std::nullopt;
      }
      out.resize(std::min(out.size() + step, kMaxInflatedBytes));
    }
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    result = inflate(&stream, Z_SYNC_FLUSH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && result != Z_BUF_ERROR) break;
    // Room left over means every input byte was taken and everything it gives is out.
    if (stream.avail_out > 0) break;
  }
  size_t produced = stream.total_out;
  bool ended = inflateEnd(&stream) == Z_OK;
  if ((result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) || !ended) return std::nullopt;
  out.resize(produced);
  return out;
}
