/*
 * Decodes, encodes and copies one server-ordered log upload. The eight order fields are stored
 * under keys spelled like the fields, and an archive without "ip" decodes as an empty address. The
 * uploader's alreadyReported flag is not archived.
 */
#include "KynSDK/Configuration/LogUploadInfo.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

LogUploadInfo::LogUploadInfo(platform::KeyedUnarchiver& coder)
    : time_(coder.decodeInt32ForKey("time")),
      reportLogLevel_(coder.decodeInt32ForKey("reportLogLevel")),
      reportBeginTime_(coder.decodeInt32ForKey("reportBeginTime")),
      reportEndTime_(coder.decodeInt32ForKey("reportEndTime")),
      ip_(coder.decodeStringForKey("ip").value_or("")),
      port_(coder.decodeInt32ForKey("port")),
      priority_(coder.decodeInt32ForKey("priority")),
      maxLogLines_(coder.decodeInt32ForKey("maxLogLines")) {}

std::shared_ptr<LogUploadInfo> LogUploadInfo::copy() const {
  auto c = std::make_shared<LogUploadInfo>(*this);
  // The member-wise copy also copied the flag, so it is reset here: a copy always starts as not
  // yet reported, whatever state the original reached.
  c->alreadyReported_ = 0;
  return c;
}

void LogUploadInfo::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeInt32(time_, "time");
  coder.encodeInt32(reportLogLevel_, "reportLogLevel");
  coder.encodeInt32(reportBeginTime_, "reportBeginTime");
  coder.encodeInt32(reportEndTime_, "reportEndTime");
  coder.encodeString(ip_, "ip");
  coder.encodeInt32(port_, "port");
  coder.encodeInt32(priority_, "priority");
  coder.encodeInt32(maxLogLines_, "maxLogLines");
}
