/*
 * Archives the log level under "logLevel" and, only when one is set, the end time under "endTime";
 * decoding reads the same two keys back.
 */
#include "KynSDK/Configuration/LogCtrlInfo.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

LogCtrlInfo::LogCtrlInfo(platform::KeyedUnarchiver& coder)
    : logLevel_(coder.decodeInt32ForKey("logLevel")), endTime_(coder.decodeDateForKey("endTime")) {}

void LogCtrlInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeInt32(logLevel_, "logLevel");
  if (endTime_) coder.encodeDate(*endTime_, "endTime");
}
