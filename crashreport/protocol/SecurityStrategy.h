#pragma once
// strategy::SecurityStrategy: the envelope's cipher and compression as the server sets them.

#include <string>

#include "crashreport/analyticstarn/AnalyticsTarn.h"

namespace strategy {

struct SecurityStrategy : analyticstarn::BrioStructBase {
  std::string encKey;
  std::string encPubKey;
  int encAlg = 0;
  int zipAlg = 0;

  static std::string className() { return "strategy.SecurityStrategy"; }

  template <typename W>
  void writeTo(analyticstarn::BrioOutputStream<W>& out) const {
    out.write(encKey, 0);
    out.write(encPubKey, 1);
    out.write(encAlg, 2);
    out.write(zipAlg, 3);
  }

  // Resets the defaults, then reads all four (required).
  template <typename R>
  void readFrom(analyticstarn::BrioInputStream<R>& in) {
    encKey.clear();
    encPubKey.clear();
    encAlg = 0;
    zipAlg = 0;
    in.read(encKey, 0, true);
    in.read(encPubKey, 1, true);
    in.read(encAlg, 2, true);
    in.read(zipAlg, 3, true);
  }
};

}  // namespace strategy
