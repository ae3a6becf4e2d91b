#pragma once
// common::RequestPackage: one request of the crash-report SDK as it rides in the envelope under
// the type name "common.RequestPackage". Every field is written in tag order; absent texts are
// written empty.

#include <cstdint>
#include <string>
#include <vector>

#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace common {

struct RequestPackage : analyticstarn::BrioStructBase {
  int8_t platformId = 0;
  std::string productId;
  std::string productVersion;
  std::string sdkId;
  std::string sdkVersion;
  int cmd = 0;
  std::vector<char> sBuffer;
  std::string hardwareOs;
  std::string xua;
  int8_t encryType = 0;
  int8_t zipType = 0;
  std::string appVerBuild;
  std::string reserved;
  std::string bundleId;

  static std::string className() { return "common.RequestPackage"; }

  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(platformId, 0);
    out.write(productId, 1);
    out.write(productVersion, 2);
    out.write(sdkId, 3);
    out.write(sdkVersion, 4);
    out.write(cmd, 5);
    out.write(sBuffer, 6);
    out.write(hardwareOs, 7);
    out.write(xua, 8);
    out.write(encryType, 9);
    out.write(zipType, 10);
    out.write(appVerBuild, 11);
    out.write(reserved, 12);
    out.write(bundleId, 13);
  }

  // The server's reading: the platform and the command are required, the rest optional.
  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    in.read(platformId, 0, true);
    in.read(productId, 1, false);
    in.read(productVersion, 2, false);
    in.read(sdkId, 3, false);
    in.read(sdkVersion, 4, false);
    in.read(cmd, 5, true);
    in.read(sBuffer, 6, false);
    in.read(hardwareOs, 7, false);
    in.read(xua, 8, false);
    in.read(encryType, 9, false);
    in.read(zipType, 10, false);
    in.read(appVerBuild, 11, false);
    in.read(reserved, 12, false);
    in.read(bundleId, 13, false);
  }
};

}  // namespace common
