#pragma once
// LogUploadInfo: one log upload ordered by the server: the period and level of the lines to send
// and where to send them. The order's time stamp identifies it. Archivable.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Coding.h"

class LogUploadInfo : public platform::Coding {
 public:
  static constexpr const char* kClassName = "LogUploadInfo";

  LogUploadInfo() = default;
  explicit LogUploadInfo(platform::KeyedUnarchiver& coder);

  int32_t time() const { return time_; }
  void setTime(int32_t v) { time_ = v; }
  int32_t reportLogLevel() const { return reportLogLevel_; }
  void setReportLogLevel(int32_t v) { reportLogLevel_ = v; }
  // Seconds since 1970.
  int32_t reportBeginTime() const { return reportBeginTime_; }
  void setReportBeginTime(int32_t v) { reportBeginTime_ = v; }
  int32_t reportEndTime() const { return reportEndTime_; }
  void setReportEndTime(int32_t v) { reportEndTime_ = v; }
  const std::string& ip() const { return ip_; }
  void setIp(std::string v) { ip_ = std::move(v); }
  int32_t port() const { return port_; }
  void setPort(int32_t v) { port_ = v; }
  int32_t priority() const { return priority_; }
  void setPriority(int32_t v) { priority_ = v; }
  int32_t maxLogLines() const { return maxLogLines_; }
  void setMaxLogLines(int32_t v) { maxLogLines_ = v; }
  // Transient flag of the uploader; neither archived nor copied.
  int32_t alreadyReported() const { return alreadyReported_; }
  void setAlreadyReported(int32_t v) { alreadyReported_ = v; }

  std::shared_ptr<LogUploadInfo> copy() const;

  std::string className() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;

 private:
  int32_t time_ = 0;
  int32_t reportLogLevel_ = 0;
  int32_t reportBeginTime_ = 0;
  int32_t reportEndTime_ = 0;
  std::string ip_;
  int32_t port_ = 0;
  int32_t priority_ = 0;
  int32_t maxLogLines_ = 0;
  int32_t alreadyReported_ = 0;
};
