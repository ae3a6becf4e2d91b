/*
 * Two strings under tags 0 and 1. symbol is required when read. other is optional and is not
 * cleared first, so an absent tag 1 keeps the earlier value.
 */
#pragma once
// exceptionupload::MobileDetail: the device identity of a crash record.

#include <cstdint>
#include <string>
#include <vector>

#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace exceptionupload {

struct MobileDetail : analyticstarn::BrioStructBase {
  std::string symbol;
  std::string other;

  static std::string className() { return "exceptionupload.MobileDetail"; }
  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(symbol, 0);
    out.write(other, 1);
  }
  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    in.read(symbol, 0, true);
    in.read(other, 1, false);
  }
};

}  // namespace exceptionupload
