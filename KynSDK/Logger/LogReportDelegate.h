#pragma once
// LogReportDelegate: told how a log upload ended.

#include <cstdint>
#include <memory>

class LogUploadInfo;

class LogReportDelegate {
 public:
  virtual ~LogReportDelegate() = default;
  virtual void didUploadSuccess(const std::shared_ptr<LogUploadInfo>& info) = 0;
  // error: -605 send failed with a network, -602 no network, -805 the server refused, 0 nothing
  // to send or an unreadable reply, -630 no server to send to.
  virtual void didUploadFail(const std::shared_ptr<LogUploadInfo>& info, int32_t error) = 0;
  virtual void didUploadTimeout(const std::shared_ptr<LogUploadInfo>& info) = 0;
};
