#pragma once
// THWA_Req_t: the app's request wrapper, a self-describing Brio record carrying the HTTP/1.1
// request text of one CGI call (UTF-8, NUL-terminated) to the CGI gateway behind the long
// connection.

#include <cstdint>

#include "Brio/BrioObjectV2.h"
#include "platform/foundation/Data.h"

class THWA_Req_t : public BrioObjectV2 {
 public:
  int8_t cVersion = 0;
  int8_t cCmd = 0;
  platform::Data sReqbuf;
  BRIO_OBJECT(THWA_Req_t, BrioObjectV2, "OvAcc.WA_Req_t",
              BRIO_FIELD(0, r, cVersion),
              BRIO_FIELD(1, r, cCmd),
              BRIO_FIELD(2, r, sReqbuf))

  void setCVersion(int8_t v) { cVersion = v; }
  void setCCmd(int8_t v) { cCmd = v; }
  void setSReqbuf(platform::Data v) { sReqbuf = std::move(v); }
};
