#pragma once
// AnaZipUtil: the SDK's compressions by type number, and a second, one-pass gzip writer.

#include <memory>
#include <optional>

#include "crashreport/util/AnaZip.h"
#include "platform/foundation/Data.h"

class AnaZipUtil {
 public:
  static constexpr int kGZip = 2;

  // The one gzip utility of the process for type 2; nothing (with the log line) for other types.
  static std::shared_ptr<AnaZip> getAnaZipUtil(int type);

  // One gzip member written in one deflate pass: the fixed 10-byte header, the raw deflate
  // stream, then CRC-32 and length little-endian. Nothing when zlib fails or the pass does not end
  // the stream.
  static std::optional<platform::Data> gzipCompress(platform::ByteView data);
};
