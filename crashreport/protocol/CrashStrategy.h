/*
 * Carries a merge switch and a map from name to raw bytes. isMerge (tag 0) is required on read.
 * readFrom does not reset valueMap, so when tag 1 is absent the map keeps the entries from any
 * earlier read.
 */
#pragma once
// strategy::CrashStrategy: the body of reply 302, the server's crash strategy (fields alone).

#include <map>
#include <string>
#include <vector>

#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace strategy {

struct CrashStrategy : analyticstarn::BrioStructBase {
  bool isMerge = true;
  std::map<std::string, std::vector<char>> valueMap;

  static std::string className() { return "strategy.CrashStrategy"; }

  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(isMerge, 0);
    out.write(valueMap, 1);
  }

  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    in.read(isMerge, 0, true);
    in.read(valueMap, 1, false);
  }
};

}  // namespace strategy
