#pragma once
// common::ResponsePackage: one reply of the crash-report server, under the type name
// "common.ResponsePackage". Tags 0 to 3 are required; 4 to 6 keep their defaults when absent.

#include <cstdint>
#include <string>
#include <vector>

#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace common {

struct ResponsePackage : analyticstarn::BrioStructBase {
  int8_t result = 0;
  int cmd = 0;
  std::vector<char> sBuffer;
  std::string gateWayIp;
  int8_t encryType = 0;  // -1 none, 1 DES
  int8_t zipType = 0;    // -1 none, 2 gzip
  long long serverTime = 0;

  static std::string className() { return "common.ResponsePackage"; }

  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(result, 0);
    out.write(cmd, 1);
    out.write(sBuffer, 2);
    out.write(gateWayIp, 3);
    out.write(encryType, 4);
    out.write(zipType, 5);
    out.write(serverTime, 6);
  }

  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    in.read(result, 0, true);
    in.read(cmd, 1, true);
    in.read(sBuffer, 2, true);
    in.read(gateWayIp, 3, true);
    in.read(encryType, 4, false);
    in.read(zipType, 5, false);
    in.read(serverTime, 6, false);
  }
};

}  // namespace common
