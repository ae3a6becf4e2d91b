#pragma once
// GZipAnaZipUtil: compression type 2. zip writes one gzip stream; unzip reads a gzip or a zlib
// stream. Empty input comes back unchanged.

#include "crashreport/util/AnaZip.h"

class GZipAnaZipUtil : public AnaZip {
 public:
  // The most bytes one unzip may produce; a stream that inflates beyond it is refused.
  static constexpr size_t kMaxInflatedBytes = 8 * 1024 * 1024;

  std::optional<platform::Data> zip(platform::ByteView data) override;
  // A stream that ends early yields what was inflated so far; one that inflates beyond
  // kMaxInflatedBytes yields nothing.
  std::optional<platform::Data> unzip(platform::ByteView data) override;
};
