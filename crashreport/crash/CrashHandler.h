#pragma once
// CrashHandler: keeps the crash records (type 3 in the store): turns the crash data into a record,
// merges repeats of one crash, bounds the number of records, chooses what goes into an upload and
// what happens to the records after it, remembers whether the last run ended in a crash, and keeps
// six statistics counters in the user defaults.
//
// The six counters are loaded once per process (zeroed once after an app update) and every change
// is a read-modify-write under the handler's lock, so increments are never lost or undone.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class NSExpUpload;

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

  using Records = std::vector<std::shared_ptr<NSExpUpload>>;
  // Turns the crash data into a stored record (merged with an equal one); false when the data
  // has no type or the crash is excluded without excludeSave.
  // false when nothing was stored; storeFailed (when given) tells a store that failed from a crash
  // that is deliberately not kept.
  bool saveCrashData(bool* storeFailed = nullptr);
  std::shared_ptr<NSExpUpload> generateExpUploadObj();
  std::string createMemoData();
  bool persistCrashToDB(const std::shared_ptr<NSExpUpload>& record);
  bool updateCrash(const std::shared_ptr<NSExpUpload>& record);
  void checkDBSizeAndClean();
  Records getCrashedNeedUpload(int32_t limit);
  Records getCrashWithZeroCount(int32_t limit);
  Records getCrashBeforeTodayWithMoreThanOneCount(int32_t limit);
  Records getCrashBeforeTodayWithOneCount();
  std::shared_ptr<NSExpUpload> getCrashWithMD5(int64_t md5);
  std::shared_ptr<NSExpUpload> getCrashByTime(int64_t time);
  bool doUploadPostProcess(const Records& records);
  bool cleanCrashReport(int32_t id);
  bool cleanCrashReports(const Records& records);
  bool cleanAllCrashReport();

  std::optional<std::string> attachLog();
  void setAttachLog(std::optional<std::string> text);
  std::optional<std::vector<std::string>> excludeShortNames();
  void setExcludeShortNames(std::optional<std::vector<std::string>> names);
  bool excludeSave();
  void setExcludeSave(bool save);

 private:
  std::recursive_mutex mutex_;
  bool statisticInited_ = false;
  int32_t counters_[6] = {0, 0, 0, 0, 0, 0};
  std::optional<std::string> attachLog_;
  std::optional<std::vector<std::string>> excludeShortNames_;
  bool excludeSave_ = false;
};
