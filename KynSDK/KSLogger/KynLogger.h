#pragma once
// KynLogger: the one file logger of the whole program. Every subsystem logs through it with a
// level (0 errors, 2 information, 3 detail), the calling site's source path, function and line,
// and a message. A line is kept when its level is at most the logger's level (3 after start-up).
// Lines wait in memory and are written in batches (100 lines, or after 5 seconds on the main run
// loop) by a serial operation queue (one kept worker thread), a batch a write, into one file a day,
// Documents/log/<yyyy-MM-dd>.log, as
// "[date]|[T:thread]|file(line)|message". The day's file is emptied when it reaches the size cap;
// files older than the cache time are deleted at start and on every return to the foreground.
//
// Messages are formatted with {fmt}; outside text is always an argument, never the format:
//   KYN_LOG(2, "login ok uin:{}", uin);
// When the logger starts it also becomes the platform log's sink and the Brio runtime's logger.

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KynSDK/KSLogger/KSLogItem.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {
class OperationQueue;
class Timer;
}  // namespace platform

class KynLogger : public std::enable_shared_from_this<KynLogger> {
 public:
  using Batch = std::vector<KSLogItem>;

  static constexpr int32_t kDefaultLogLevel = 3;
  static constexpr size_t kBatchSize = 100;
  static constexpr double kBatchInterval = 5.0;
  // Written lines reach the disk at least this often (seconds), and at every flush and close.
  static constexpr double kSyncInterval = 5.0;
  // The name posted when the app returns to the foreground.
  static constexpr const char* kWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";

  // The logger, created on first use.
  static std::shared_ptr<KynLogger> instance();
  // The serial queue of every file operation of the logger.
  static std::shared_ptr<platform::OperationQueue> sharedQueue();
  static void freeSharedQueue();
  // Waits for the queue, closes the file, forgets the logger and the queue and uninstalls the
  // logger from the platform log and the Brio runtime.
  static void resetForTesting();

  ~KynLogger();

  // ---- logging ----
  template <typename... Args>
  void log(int32_t level, const char* file, const char* func, int32_t line, fmt::format_string<Args...> format,
           Args&&... args) {
    if (level > logLevel()) return;
    logFormatted(level, file, func, line, format, fmt::make_format_args(args...));
  }
  // The same with the message already formatted (the level is still checked).
  void logMessage(int32_t level, const char* file, const char* func, int32_t line, std::string_view message);
  // A ready-made line, written whatever the level.
  void logString(std::string text);
  // Tests: every leveled line written from now on is also handed to the observer (nullptr ends).
  using LineObserver = std::function<void(int32_t level, const std::string& file, const std::string& message)>;
  static void setLineObserverForTesting(LineObserver observer);
  // Writes everything pending now, on the calling thread.
  void flush();

  int32_t logLevel() const { return logLevel_.load(std::memory_order_relaxed); }
  void setLogLevel(int32_t level) { logLevel_.store(level, std::memory_order_relaxed); }

  // Full path of the day's file.
  std::string logFile() const;

  // ---- reading back ----
  // The text of every day file that overlaps the period (seconds since 1970).
  std::string logStringBegin(int32_t begin, int32_t end);
  // Today's file when it exists, else the file of the log folder created last.
  std::optional<std::string> showLogFile();
  std::string curLogString();
  // Names of the day files, newest day first.
  std::vector<std::string> showAllLogFileName();
  // Empties the current file.
  void clearCurLog();

  // The app returns to the foreground: choose the day file again and prune old files.
  void WillEnterForeground();

  // The log folder, Documents/log.
  static std::string logFolder();
  // Whether accepted lines are echoed to the console (stderr); on by default.
  static void setConsoleEchoEnabled(bool enabled);

  // ---- the queue's work (public for the queue's operations) ----
  void saveLogThread(const Batch& batch);
  void checkLogSizeOperation();
  void processCheckLogFile();

  KynLogger();

 private:
  void start();
  static std::string dateString();
  void initLogFile();
  void openFile();
  void clearFileHandle();
  void clearTimer();
  // The message is formatted once, straight into its line.
  void logFormatted(int32_t level, const char* file, const char* func, int32_t line, fmt::string_view format,
                    fmt::format_args args);
  void outPutLog(KSLogItem item);
  // Arms the batch timer on the main run loop, replacing the one before.
  void scheduleTimer(double seconds);
  void timeToSaveLog();
  void asyncSaveLog();  // lock_ held
  void saveLog(const Batch& batch);
  // Writes the batch's lines as they are, from the items' own buffers (one gathering write per
  // up to a thousand lines).
  void writeLines(const Batch& batch);
  // Syncs the file when lines were written since the last sync, at most once per kSyncInterval
  // unless forced (a flush, closing the file).
  void synchronizeFile(bool force);
  void checkLogFile();

  std::atomic<int32_t> logLevel_{kDefaultLogLevel};
  mutable std::mutex fileMutex_;  // logFile_ and the handle
  std::string logFile_;
  int fd_ = -1;
  bool unsynced_ = false;
  std::optional<platform::MonoTime> lastSync_;
  std::mutex lock_;  // caches_, the hand-over of batches and the flush
  Batch caches_;
  platform::MonoTime batchStart_{};  // when the first line of caches_ came
  bool timerArmed_ = false;          // a batch timer is on its way (lock_ held)
  std::mutex timerMutex_;
  std::shared_ptr<platform::Timer> timer_;
  std::atomic<bool> canSaveLogOpt_{true};
  platform::NotificationCenter::ObserverToken foregroundObserver_;
};

#define KYN_LOG(level, ...) ::KynLogger::instance()->log(level, __FILE__, __func__, __LINE__, __VA_ARGS__)
