/*
 * Holds a module key, an upload address and a detail flag. readFrom resets all three first.
 * moduleKey and uploadUrl (tags 0 and 1) are required. An absent tag 2 leaves needDetail true.
 */
#pragma once
// strategy::ModuleStrategy: one module's switch and upload address in the common strategy.

#include <string>

#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace strategy {

struct ModuleStrategy : analyticstarn::BrioStructBase {
  int moduleKey = 0;
  std::string uploadUrl;
  bool needDetail = true;

  static std::string className() { return "strategy.ModuleStrategy"; }

  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(moduleKey, 0);
    out.write(uploadUrl, 1);
    out.write(needDetail, 2);
  }

  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    moduleKey = 0;
    uploadUrl.clear();
    needDetail = true;
    in.read(moduleKey, 0, true);
    in.read(uploadUrl, 1, true);
    in.read(needDetail, 2, false);
  }
};

}  // namespace strategy
