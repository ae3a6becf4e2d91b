#pragma once
// HttpLogReportRequest: one log upload ("kyn.forceReportLog"). Collects the day files of the
// ordered period on a background thread, sends them as one packet over its own HTTP connection to
// the ordered server and, after a failure, once more to the backup report server of the address
// book. Runs on the run loop of the thread that started it (the request thread); keeps itself
// alive until it finishes, and tells its delegate exactly once how it ended.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "KynSDK/Logger/LogReportDelegate.h"
#include "platform/foundation/Data.h"

namespace platform {
class RunLoop;
class Timer;
}  // namespace platform

class KynHttpLogConnection;
class LogRequestChannel;
class LogUploadInfo;

class HttpLogReportRequest : public std::enable_shared_from_this<HttpLogReportRequest> {
 public:
  static constexpr const char* kCommand = "kyn.forceReportLog";

  static std::shared_ptr<HttpLogReportRequest> create(std::shared_ptr<LogUploadInfo> info,
                                                      std::shared_ptr<LogRequestChannel> channel);

  void setDelegate(std::weak_ptr<LogReportDelegate> delegate) { delegate_ = std::move(delegate); }
  // Starts the request on the calling thread's run loop.
  void start();

  const std::shared_ptr<LogUploadInfo>& info() const { return info_; }
  int32_t retryCount() const { return retryCount_; }
  int32_t maxLogLines() const { return maxLogLines_; }
  int32_t reportLevel() const { return reportLevel_; }
  // requestTimeout × 4, 240 seconds when that is not set.
  double timeout() const { return timeout_; }
  bool isFinished() const { return finished_.load(); }
  // Ends the request without telling its delegate: its loop was given up and never runs again
  // (the request thread was replaced). From the thread that took that loop's work over.
  void abandon();

  HttpLogReportRequest(std::shared_ptr<LogUploadInfo> info, std::shared_ptr<LogRequestChannel> channel);

 private:
  void executeRequest();
  void processFileThread();
  void collected(std::string text);
  void sendLog(bool useBackup);
  void onSendResult(int32_t state, int64_t length, int32_t tag);
  void handleData(const platform::Data& reply);
  void onReceivedData(std::optional<int32_t> serviceCode);
  void onRequestFail(int32_t code);
  void onRequestTimeout();
  void restartTimer();
  void finish();
  // Stops the timer and the connection; false when the request had ended already.
  bool stop();

  std::shared_ptr<LogUploadInfo> info_;
  std::shared_ptr<LogRequestChannel> channel_;
  std::weak_ptr<LogReportDelegate> delegate_;
  std::shared_ptr<platform::RunLoop> loop_;
  std::shared_ptr<platform::Timer> timer_;
  std::shared_ptr<KynHttpLogConnection> connection_;
  std::shared_ptr<HttpLogReportRequest> keepAlive_;
  std::mutex executeLock_;
  bool executed_ = false;
  std::atomic<bool> finished_{false};
  int32_t seqNo_ = 0;
  int32_t retryCount_ = 1;
  int32_t maxLogLines_ = 20000;
  int32_t reportLevel_ = 0;
  double timeout_ = 240;
  double sendBegin_ = 0;
  platform::Data body_;
};
