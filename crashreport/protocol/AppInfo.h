/*
 * A single loaded image as three strings under tags 0 to 2. All three are optional when read.
 * readFrom clears them first, so a missing tag reads back empty rather than keeping a value from
 * an earlier read.
 */
#pragma once
// exceptionupload::AppInfo: one loaded image of a crash record.

#include <cstdint>
#include <string>
#include <vector>

#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace exceptionupload {

struct AppInfo : analyticstarn::BrioStructBase {
  std::string processName;
  std::string cpuArchVersion;
  std::string processUUID;

  static std::string className() { return "exceptionupload.AppInfo"; }
  void resetDefautlt() {
    processName.clear();
    cpuArchVersion.clear();
    processUUID.clear();
  }
  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(processName, 0);
    out.write(cpuArchVersion, 1);
    out.write(processUUID, 2);
  }
  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    resetDefautlt();
    // The third argument false marks the tag as optional.
    in.read(processName, 0, false);
    in.read(cpuArchVersion, 1, false);
    in.read(processUUID, 2, false);
  }
};

}  // namespace exceptionupload
