#pragma once
// ZipAnaZipUtil: a compression that leaves the bytes as they are. No type number selects it.

#include "crashreport/util/AnaZip.h"

class ZipAnaZipUtil : public AnaZip {
 public:
  std::optional<platform::Data> zip(platform::ByteView data) override {
    return platform::Data(data.begin(), data.end());
  }
  std::optional<platform::Data> unzip(platform::ByteView data) override {
    return platform::Data(data.begin(), data.end());
  }
};
