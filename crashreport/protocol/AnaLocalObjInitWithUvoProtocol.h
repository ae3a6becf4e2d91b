#pragma once
// AnaLocalObjInitWithUvoProtocol: a reply body that reads its own fields from a Brio input stream
// positioned at the start of the (deciphered and inflated) reply body.

#include "crashreport/analyticstarn/AnalyticsTarn.h"

class AnaLocalObjInitWithUvoProtocol {
 public:
  virtual ~AnaLocalObjInitWithUvoProtocol() = default;
  virtual void initLocalObjWithUvoBuffer(analyticstarn::InputStream* in) = 0;
};
