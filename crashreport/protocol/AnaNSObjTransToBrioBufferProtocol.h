#pragma once
// AnaNSObjTransToBrioBufferProtocol: a request body that writes its own fields into a Brio
// output stream; the bytes written become the command body of the request.

#include "crashreport/analyticstarn/AnalyticsTarn.h"

class AnaNSObjTransToBrioBufferProtocol {
 public:
  virtual ~AnaNSObjTransToBrioBufferProtocol() = default;
  // A null stream writes nothing (logged).
  virtual void setDataToBuffer(analyticstarn::OutputStream* out) = 0;
};
