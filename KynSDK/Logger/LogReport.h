#pragma once
// LogReport: the server's remote control of logging. A log-control push sets the shared logger's
// level for a period, after which the level drops to 0; a log-upload push orders the day files of
// a period sent to a server. Uploads run one at a time, wait for a usable network kind (priority
// above 0: Wi-Fi only) and are remembered across launches until they end.
//
// Uploads go only to servers of the configured address lists: an order naming any other address
// is answered and dropped. The upload list and the uploading flag are guarded by one lock.
//
// LogReport is also the account SDK's log delegate: its lines reach the shared logger through it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "KynSDK/Logger/LogReportDelegate.h"
#include "KynSDK/extern/OrvoSDK/Log/OrvoLogProtocol_v2.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace platform {
class Timer;
}

class HttpLogReportRequest;
class LogRequestChannel;
class LogUploadInfo;

// The log-control push (HXP_LOG::KynCmdLogControlReq) as the request manager unpacked it.
struct LogControlOrder {
  int32_t tag0 = 0;
  int8_t logLevel = 0;
  int16_t tag2 = 0;
  int32_t durationSeconds = 0;
};

// The log-upload push (HXP_LOG::KynCmdLogUploadReq) as the request manager unpacked it.
struct LogUploadOrder {
  int32_t time = 0;
  int8_t priority = 0;
  int8_t logLevel = 0;
  int32_t startTime = 0;
  int32_t endTime = 0;
  std::string reportIp;
  int16_t reportPort = 0;
  int32_t maxLogLines = 0;
};

class LogReport : public LogReportDelegate, public OrvoLogProtocol_v2, public std::enable_shared_from_this<LogReport> {
 public:
  static constexpr const char* kNetworkChangedNotification = "KynNetworkReachabilityChangedNotification";
  static constexpr double kMonitorInterval = 5.0;

  static std::shared_ptr<LogReport> sharedInstance();
  static void resetForTesting();
  // The request thread was replaced: a pushed level's monitor timer, which sat on the given-up
  // loop (it never runs again), is started anew on the calling thread's loop, so the level still
  // ends when its period does (at once when the period ended meanwhile); an upload under way
  // there is abandoned and started again here.
  static void takeOverOnCurrentThread();
  static void setRequestChannel(std::shared_ptr<LogRequestChannel> channel);
  static std::shared_ptr<LogRequestChannel> requestChannel();
  // The facade's setLogLevel: the logger takes the level, the account SDK the level + 1.
  static void applyLogLevel(int32_t level);

  // The two pushes, on the request thread.
  void handleLogCtrlSetting(const std::optional<LogControlOrder>& order);
  void handleLogUploadReq(const std::optional<LogUploadOrder>& order);

  void processLogControlCmd();
  void reachabilityChanged();

  void didUploadSuccess(const std::shared_ptr<LogUploadInfo>& info) override;
  void didUploadFail(const std::shared_ptr<LogUploadInfo>& info, int32_t error) override;
  void didUploadTimeout(const std::shared_ptr<LogUploadInfo>& info) override;

  // The account SDK's log lines and login records.
  void log(const std::string& file, const std::string& func, int32_t line, const std::string& msg) override;
  void loginInfo(const platform::Value& record) override;

  bool isUploading() const;
  bool isMonitoring() const;

  LogReport();
  ~LogReport() override;

 private:
  void start();
  void startMonitorTimer();
  void stopMonitorTimer();
  void responseLogControl();
  void responseLogUpload();
  static std::shared_ptr<LogUploadInfo> convertToUploadInfo(const LogUploadOrder& order);
  static bool isConfiguredServer(const std::string& ip);
  void beginUploadLog(const std::shared_ptr<LogUploadInfo>& info);
  void startUploadLog(const std::shared_ptr<LogUploadInfo>& info);
  void uploadNextLog();
  void uploadEnded(const std::shared_ptr<LogUploadInfo>& info);

  mutable std::recursive_mutex mutex_;  // isUploading_, upload_, the upload list and monitorTimer_
  bool isUploading_ = false;
  std::shared_ptr<HttpLogReportRequest> upload_;  // the upload under way
  std::shared_ptr<platform::Timer> monitorTimer_;
  platform::NotificationCenter::ObserverToken networkObserver_;
};
