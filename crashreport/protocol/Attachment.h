#pragma once
// exceptionupload::Attachment: one file attached to a crash record (the report is type 11, "crash.log").

#include <cstdint>
#include <string>
#include <vector>

#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace exceptionupload {

struct Attachment : analyticstarn::BrioStructBase {
  int8_t type = 0;
  std::string fileName;
  std::vector<char> data;

  static std::string className() { return "exceptionupload.Attachment"; }
  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(type, 0);
    out.write(fileName, 1);
    out.write(data, 2);
  }
  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    in.read(type, 0, true);
    in.read(fileName, 1, false);
    in.read(data, 2, true);
  }
};

}  // namespace exceptionupload
