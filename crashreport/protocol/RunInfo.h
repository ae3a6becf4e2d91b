/*
 * Declares the run-time facts kept with a crash record and their tagged wire form under the type
 * name exceptionupload.RunInfo.
 */
#pragma once
// exceptionupload::RunInfo: the run-time facts of a crash record.

#include <cstdint>
#include <string>
#include <vector>

#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace exceptionupload {

struct RunInfo : analyticstarn::BrioStructBase {
  float battery = 0;
  float cpu = 0;
  long long freeMem = 0;
  long long freeStorage = 0;
  long long freeSDCard = 0;

  static std::string className() { return "exceptionupload.RunInfo"; }
  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(battery, 0);
    out.write(cpu, 1);
    out.write(freeMem, 2);
    out.write(freeStorage, 3);
    out.write(freeSDCard, 4);
  }
  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    // All five tags are required on reading, and writeTo emits all five in tag order 0 to 4, so a
    // written RunInfo reads back whole.
    in.read(battery, 0, true);
    in.read(cpu, 1, true);
    in.read(freeMem, 2, true);
    in.read(freeStorage, 3, true);
    in.read(freeSDCard, 4, true);
  }
};

}  // namespace exceptionupload
