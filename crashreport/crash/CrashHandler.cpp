#include "crashreport/crash/CrashHandler.h"

#include "crashreport/crash/CrashReporter.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/persist/ANAPersistPropRange.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::mutex gInstanceMutex;
std::shared_ptr<CrashHandler> gInstance;

const char* const kCounterKeys[] = {CrashHandler::kCrashCountKey,  CrashHandler::kHandlerCrashCountKey,
                                    CrashHandler::kHandlerFailCrashCountKey, CrashHandler::kUploadCountKey,
                                    CrashHandler::kUploadTimesKey, CrashHandler::kUploadSuccessTimesKey};

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

}  // namespace

std::shared_ptr<CrashHandler> CrashHandler::sharedInstance() {
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) gInstance = std::make_shared<CrashHandler>();
  return gInstance;
}

void CrashHandler::resetForTesting() {
  std::lock_guard lock(gInstanceMutex);
  gInstance.reset();
}

void CrashHandler::initStatistics() {
  std::lock_guard lock(mutex_);
  if (statisticInited_) return;
  if (AnaModel::getDefualtAnaModel()->isVersionChanged()) {
    for (const char* key : kCounterKeys) defaults().setDouble(0, key);
    defaults().synchronize();
    for (int32_t& counter : counters_) counter = 0;
  } else {
    for (size_t i = 0; i < 6; ++i) {
      int32_t value = static_cast<int32_t>(defaults().doubleForKey(kCounterKeys[i]));
      counters_[i] = value > 0 ? value : 0;
    }
  }
  statisticInited_ = true;
}

bool CrashHandler::statisticInited() {
  std::lock_guard lock(mutex_);
  return statisticInited_;
}

int32_t CrashHandler::getCounter(Counter counter) {
  std::lock_guard lock(mutex_);
  if (!statisticInited_) initStatistics();
  return counters_[static_cast<int>(counter)];
}

void CrashHandler::saveCounter(Counter counter, int32_t value) {
  if (value <= 0) return;
  std::lock_guard lock(mutex_);
  if (!statisticInited_) initStatistics();
  counters_[static_cast<int>(counter)] = value;
  defaults().setDouble(static_cast<double>(value), kCounterKeys[static_cast<int>(counter)]);
  defaults().synchronize();
}

int32_t CrashHandler::addToCounter(Counter counter, int32_t delta) {
  std::lock_guard lock(mutex_);
  int32_t value = getCounter(counter) + delta;
  saveCounter(counter, value);
  return getCounter(counter);
}

void CrashHandler::persistLastCrashNeedReport(bool need) {
  defaults().setBool(need, kLastCrashReportedKey);
  defaults().synchronize();
}

bool CrashHandler::hasLastCrashNeedReport() {
  if (AnaModel::getDefualtAnaModel()->isVersionChanged()) {
    persistLastCrashNeedReport(false);
    return false;
  }
  return defaults().boolForKey(kLastCrashReportedKey);
}

void CrashHandler::persistLastCrashTime(int64_t ms) {
  if (ms <= 0) return;
  defaults().setDouble(static_cast<double>(ms), kLastCrashTimeKey);
  defaults().synchronize();
}

int64_t CrashHandler::getLastCrashTime() {
  if (AnaModel::getDefualtAnaModel()->isVersionChanged()) {
    defaults().removeObjectForKey(kLastCrashTimeKey);
    return 0;
  }
  double value = defaults().doubleForKey(kLastCrashTimeKey);
  return value > 0 ? static_cast<int64_t>(value) : 0;
}

int64_t CrashHandler::getTimeOfTodayStart() {
  platform::Calendar calendar;
  return static_cast<int64_t>(calendar.startOfDay(platform::Date::now()).timeIntervalSince1970() * 1000.0);
}

bool CrashHandler::expExist() {
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  std::optional<AnalyticsError> error;
  int32_t count;
  if (CrashReporter::sharedInstance()->isExpMergeUpload()) {
    cleanInvalidExp();
    platform::Value fresh = platform::Value::emptyDictionary();
    fresh.set("type", platform::Value(kRecordType));
    fresh.set("count", platform::Value(0));
    count = handler->getObjectcountsByCondition(fresh, &error);
    if (!error && count <= 0) {
      platform::Value repeated = platform::Value::emptyDictionary();
      repeated.set("type", platform::Value(kRecordType));
      repeated.set("time", ANAPersistPropRange::make(std::nullopt, getTimeOfTodayStart()));
      repeated.set("count", ANAPersistPropRange::make(2, std::nullopt));
      count = handler->getObjectcountsByCondition(repeated, &error);
    }
  } else {
    count = handler->getObjectCountOfType(kRecordType, &error);
  }
  if (error) {
    TWYN_LOG_ERROR("ERROR: got error when getObjectcountsByCondition: getObjectcountsByCondition failed for {}",
                   error->description);
    return false;
  }
  return count > 0;
}

bool CrashHandler::cleanInvalidExp() {
  if (!CrashReporter::sharedInstance()->isExpMergeUpload()) return true;
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  platform::Value condition = platform::Value::emptyDictionary();
  condition.set("type", platform::Value(kRecordType));
  condition.set("time", ANAPersistPropRange::make(std::nullopt, getTimeOfTodayStart()));
  condition.set("count", platform::Value(1));
  std::optional<AnalyticsError> error;
  auto stale = handler->getObjectsByCondition(condition, &error);
  if (!stale) {
    TWYN_LOG_ERROR("ERROR: got error when getCrashBeforeTodayWithOneCount: getObjectsByCondition failed for {}",
                   error ? error->description : std::string());
    return false;
  }
  if (stale->empty()) return true;
  std::optional<AnalyticsError> deleteError;
  if (!handler->deleteObjects(*stale, &deleteError)) {
    TWYN_LOG_ERROR("ERROR: cleanInvalidExp err: reomve uploaded crash reports meet error {} ",
                   deleteError ? deleteError->description : std::string());
    return false;
  }
  return true;
}
