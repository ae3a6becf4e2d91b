#pragma once
// GZipAnaZipUtil: compression type 2. zip writes one gzip stream; unzip reads a gzip or a zlib
// stream. Empty input comes back unchanged.

#include "crashreport/util/AnaZip.h"

class GZipAnaZipUtil : public AnaZip {
 public:
  std::optional<platform::Data> zip(platform::ByteView data) override;
  // A stream that ends early yields what was inflated so far.
  std::optional<platform::Data> unzip(platform::ByteView data) override;
};
