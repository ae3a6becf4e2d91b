#pragma once
// THWA_Rsp_t: the app's reply wrapper, a self-describing Brio record carrying the CGI's answer
// body (JSON text in UTF-8), gzip-compressed when cZip is non-zero.

#include <cstdint>

#include "Brio/BrioObjectV2.h"
#include "platform/foundation/Data.h"

class THWA_Rsp_t : public BrioObjectV2 {
 public:
  int8_t cVersion = 0;
  int32_t iHttpCode = 0;
  int8_t cZip = 0;
  platform::Data sRspbuf;
  BRIO_OBJECT(THWA_Rsp_t, BrioObjectV2, "OvAcc.WA_Rsp_t",
              BRIO_FIELD(0, r, cVersion),
              BRIO_FIELD(1, r, iHttpCode),
              BRIO_FIELD(2, r, cZip),
              BRIO_FIELD(3, r, sRspbuf))

  void setCVersion(int8_t v) { cVersion = v; }
  void setIHttpCode(int32_t v) { iHttpCode = v; }
  void setCZip(int8_t v) { cZip = v; }
  void setSRspbuf(platform::Data v) { sRspbuf = std::move(v); }
};
