#pragma once
// userinfo::UserInfoPackage: the body of the user-info request (command 110). Every field is
// written; the value map goes out in ascending byte order of its keys.

#include <map>
#include <string>
#include <vector>

#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace userinfo {

struct UserInfoPackage : analyticstarn::BrioStructBase {
  std::string guid;
  std::string processName;
  std::string imei;
  std::string mac;
  std::map<std::string, std::vector<char>> valueMap;

  static std::string className() { return "userinfo.UserInfoPackage"; }

  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(guid, 0);
    out.write(processName, 1);
    out.write(imei, 2);
    out.write(mac, 3);
    out.write(valueMap, 4);
  }

  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    in.read(guid, 0, true);
    in.read(processName, 1, true);
    in.read(imei, 2, true);
    in.read(mac, 3, true);
    in.read(valueMap, 4, true);
  }
};

}  // namespace userinfo
