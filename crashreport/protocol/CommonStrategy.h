#pragma once
// strategy::CommonStrategy: the body of reply 300, the server's common strategy. The reply buffer
// holds its fields alone (no struct heads around them).

#include <string>
#include <vector>

#include "crashreport/protocol/ModuleStrategy.h"
#include "crashreport/protocol/SecurityStrategy.h"

namespace strategy {

struct CommonStrategy : analyticstarn::BrioStructBase {
  std::vector<ModuleStrategy> moduleStrategys;
  SecurityStrategy securityStrategy;
  int uploadStrategy = 0;
  int queryInterval = 0;
  std::string url;
  bool enforceQuery = true;
  bool useServer = true;

  static std::string className() { return "strategy.CommonStrategy"; }

  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(moduleStrategys, 0);
    out.write(securityStrategy, 1);
    out.write(uploadStrategy, 2);
    out.write(queryInterval, 3);
    out.write(url, 4);
    out.write(enforceQuery, 5);
    out.write(useServer, 6);
  }

  // Tags 2 to 6 take their defaults first; an absent bool stays true.
  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    uploadStrategy = 0;
    queryInterval = 0;
    url.clear();
    enforceQuery = true;
    useServer = true;
    in.read(moduleStrategys, 0, true);
    in.read(securityStrategy, 1, true);
    in.read(uploadStrategy, 2, true);
    in.read(queryInterval, 3, true);
    in.read(url, 4, true);
    in.read(enforceQuery, 5, false);
    in.read(useServer, 6, false);
  }
};

}  // namespace strategy
