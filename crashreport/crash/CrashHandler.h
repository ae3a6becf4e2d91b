#pragma once
// CrashHandler: keeps the crash records (type 3 in the store) and the crash statistics. This part
// holds the statistics counters, the last-crash mark and the queries for records waiting for
// upload.
//
// The six counters are loaded once per process (zeroed once after an app update) and every change
// is a read-modify-write under the handler's lock, so increments are never lost or undone.

#include <cstdint>
#include <memory>
#include <mutex>

class CrashHandler {
 public:
  static constexpr int32_t kRecordType = 3;
  static constexpr const char* kLastCrashReportedKey = "last_crash_reported";
  static constexpr const char* kLastCrashTimeKey = "last_crash_time";
  static constexpr const char* kCrashCountKey = "ana_crash_count";
  static constexpr const char* kHandlerCrashCountKey = "ana_crashhandle_crashcount";
  static constexpr const char* kHandlerFailCrashCountKey = "ana_crashhandle_fail_crashcount";
  static constexpr const char* kUploadCountKey = "ana_crash_upload_count";
  static constexpr const char* kUploadTimesKey = "ana_crash_upload_times";
  static constexpr const char* kUploadSuccessTimesKey = "ana_crash_upload_success_times";

  enum class Counter { CrashCount, HandlerCount, HandlerFailCount, UploadCount, UploadTimes, UploadSucessTimes };

  static std::shared_ptr<CrashHandler> sharedInstance();
  static void resetForTesting();

  void initStatistics();
  int32_t getCounter(Counter counter);
  void saveCounter(Counter counter, int32_t value);
  // Adds to a counter and stores the sum, under one lock.
  int32_t addToCounter(Counter counter, int32_t delta);

  int32_t getCrashCount() { return getCounter(Counter::CrashCount); }
  void saveCrashCount(int32_t v) { saveCounter(Counter::CrashCount, v); }
  int32_t getCrashHandlerCrashCount() { return getCounter(Counter::HandlerCount); }
  void saveCrashHandlerCrashCount(int32_t v) { saveCounter(Counter::HandlerCount, v); }
  int32_t getCrashHandlerFailCrashCount() { return getCounter(Counter::HandlerFailCount); }
  void saveCrashHandlerFailCrashCount(int32_t v) { saveCounter(Counter::HandlerFailCount, v); }
  int32_t getCrashUploadCount() { return getCounter(Counter::UploadCount); }
  void saveCrashUploadCount(int32_t v) { saveCounter(Counter::UploadCount, v); }
  int32_t getCrashUploadTimes() { return getCounter(Counter::UploadTimes); }
  void saveCrashUploadTimes(int32_t v) { saveCounter(Counter::UploadTimes, v); }
  int32_t getCrashUploadSuccessTimes() { return getCounter(Counter::UploadSucessTimes); }
  void saveCrashUploadSuccessTimes(int32_t v) { saveCounter(Counter::UploadSucessTimes, v); }
  bool statisticInited();

  void persistLastCrashNeedReport(bool need);
  bool hasLastCrashNeedReport();
  void persistLastCrashTime(int64_t ms);
  int64_t getLastCrashTime();
  // 00:00 today in the device's calendar, milliseconds since 1970.
  static int64_t getTimeOfTodayStart();

  // Whether crash records wait for upload.
  bool expExist();
  bool cleanInvalidExp();

 private:
  std::recursive_mutex mutex_;
  bool statisticInited_ = false;
  int32_t counters_[6] = {0, 0, 0, 0, 0, 0};
};
