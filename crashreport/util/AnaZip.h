#pragma once
// AnaZip: a compression of the SDK, selected by type number (2 gzip). Each operation answers the
// bytes made, or nothing on failure.

#include <optional>

#include "platform/foundation/Data.h"

class AnaZip {
 public:
  virtual ~AnaZip() = default;
  virtual std::optional<platform::Data> zip(platform::ByteView data) = 0;
  virtual std::optional<platform::Data> unzip(platform::ByteView data) = 0;
};
