#pragma once
// The server's log orders and the client's answers (namespace HXP_LOG): "kyn.logcontrol" and
// "kyn.logupload". Fields are (tag, type, name, default, required when read).

#include "Brio/tarn/BrioStruct.h"

namespace HXP_LOG {

#define KYN_CMD_LOG_CONTROL_REQ(F) \
  F(0, int, Reserved0, 0, true)    \
  F(1, char, LogLevel, 0, true)    \
  F(2, short, Reserved2, 0, true)  \
  F(3, int, Duration, 0, true)
BRIO_STRUCT(HXP_LOG, KynCmdLogControlReq, KYN_CMD_LOG_CONTROL_REQ)

#define KYN_CMD_LOG_CONTROL_RSP(F) \
  F(0, int, Time, 0, false)        \
  F(1, int, Status, 0, false)
BRIO_STRUCT(HXP_LOG, KynCmdLogControlRsp, KYN_CMD_LOG_CONTROL_RSP)

#define KYN_CMD_LOG_UPLOAD_REQ(F)     \
  F(0, int, Time, 0, true)            \
  F(1, char, Priority, 0, true)       \
  F(2, char, ReportLogLevel, 0, true) \
  F(3, int, ReportBeginTime, 0, true) \
  F(4, int, ReportEndTime, 0, true)   \
  F(5, int, Ip, 0, true)              \
  F(6, short, Port, 0, true)          \
  F(7, int, MaxLogLines, 0, false)
BRIO_STRUCT(HXP_LOG, KynCmdLogUploadReq, KYN_CMD_LOG_UPLOAD_REQ)

#define KYN_CMD_LOG_UPLOAD_RSP(F) \
  F(0, int, Time, 0, false)       \
  F(1, int, Status, 0, false)
BRIO_STRUCT(HXP_LOG, KynCmdLogUploadRsp, KYN_CMD_LOG_UPLOAD_RSP)

}  // namespace HXP_LOG
