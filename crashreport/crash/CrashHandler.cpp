/*
 * Keeps crash records in the SQLite store and six crash counters in user defaults. saveCrashData
 * turns the shared crash data into one upload record via generateExpUploadObj and applies the
 * short-name exclusion. It stores the record through persistCrashToDB, which in merge mode folds a
 * repeat with the same md5 into the existing row. Uploads pick records with getCrashedNeedUpload
 * and settle them with doUploadPostProcess. The count field carries the state: 0 means not yet
 * sent, post-processing sets 1 after a send and each merged repeat adds 1. A new app version
 * resets the counters, the need-report flag and the last crash time.
 */
#include "crashreport/crash/CrashHandler.h"

#include <algorithm>
#include <cstdio>

#include "crashreport/crash/CrashReportData.h"
#include "crashreport/crash/CrashReporter.h"
#include "crashreport/crash/NSExpUpload.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/persist/ANAPersistPropRange.h"
#include "crashreport/persist/AnaPersistOrderby.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/util/AnaDeviceUtil.h"
#include "crashreport/util/AnaEncryptUtil.h"
#include "crashreport/util/AnaNetworkUtil.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::mutex gCrashHandlerInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<CrashHandler>> gCrashHandlerInstanceHolder;
constinit std::shared_ptr<CrashHandler>& gCrashHandlerInstance = *gCrashHandlerInstanceHolder;

// Both counters_ and this table are indexed by the same cast of Counter, so the order here must
// line up with the Counter values.
const char* const kCounterKeys[] = {
    CrashHandler::kCrashCountKey,  CrashHandler::kHandlerCrashCountKey, CrashHandler::kHandlerFailCrashCountKey,
    CrashHandler::kUploadCountKey, CrashHandler::kUploadTimesKey,       CrashHandler::kUploadSuccessTimesKey};

platform::UserDefaults& crashHandlerDefaults() {
  return platform::UserDefaults::standardUserDefaults();
}

}  // namespace

std::shared_ptr<CrashHandler> CrashHandler::sharedInstance() {
  std::lock_guard lock(gCrashHandlerInstanceMutex);
  if (!gCrashHandlerInstance) gCrashHandlerInstance = std::make_shared<CrashHandler>();
  return gCrashHandlerInstance;
}

void CrashHandler::resetForTesting() {
  std::lock_guard lock(gCrashHandlerInstanceMutex);
  gCrashHandlerInstance.reset();
}

void CrashHandler::initStatistics() {
  std::lock_guard lock(mutex_);
  // Runs once per instance; getCounter and saveCounter call it on demand if nothing else has.
  if (statisticInited_) return;
  // A new app version starts all six counters from zero, in memory and in defaults.
  if (AnaModel::getDefualtAnaModel()->isVersionChanged()) {
    for (const char* key : kCounterKeys) crashHandlerDefaults().setDouble(0, key);
    crashHandlerDefaults().synchronize();
    for (int32_t& counter : counters_) counter = 0;
  } else {
    for (size_t i = 0; i < 6; ++i) {
      // Values come back as doubles; zero or negative ones load as 0.
      int32_t value = static_cast<int32_t>(crashHandlerDefaults().doubleForKey(kCounterKeys[i]));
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
  // Zero or negative totals are not written, so an addToCounter that lands on 0 keeps the old
  // value: counter 2 plus -2 leaves 2.
  if (value <= 0) return;
  std::lock_guard lock(mutex_);
  if (!statisticInited_) initStatistics();
  counters_[static_cast<int>(counter)] = value;
  crashHandlerDefaults().setDouble(static_cast<double>(value), kCounterKeys[static_cast<int>(counter)]);
  crashHandlerDefaults().synchronize();
}

int32_t CrashHandler::addToCounter(Counter counter, int32_t delta) {
  std::lock_guard lock(mutex_);
  // Reads, adds and saves under one hold of the lock so that additions made through this method
  // don't lose each other; the returned value is read again after saving.
  int32_t value = getCounter(counter) + delta;
  saveCounter(counter, value);
  return getCounter(counter);
}

void CrashHandler::persistLastCrashNeedReport(bool need) {
  crashHandlerDefaults().setBool(need, kLastCrashReportedKey);
  crashHandlerDefaults().synchronize();
}

bool CrashHandler::hasLastCrashNeedReport() {
  // After a version change the older version's flag is cleared and reported as false.
  if (AnaModel::getDefualtAnaModel()->isVersionChanged()) {
    persistLastCrashNeedReport(false);
    return false;
  }
  return crashHandlerDefaults().boolForKey(kLastCrashReportedKey);
}

void CrashHandler::persistLastCrashTime(int64_t ms) {
  // Non-positive times are ignored, so a crash with no recorded time leaves the previous time in
  // place.
  if (ms <= 0) return;
  crashHandlerDefaults().setDouble(static_cast<double>(ms), kLastCrashTimeKey);
  crashHandlerDefaults().synchronize();
}

int64_t CrashHandler::getLastCrashTime() {
  if (AnaModel::getDefualtAnaModel()->isVersionChanged()) {
    crashHandlerDefaults().removeObjectForKey(kLastCrashTimeKey);
    return 0;
  }
  double value = crashHandlerDefaults().doubleForKey(kLastCrashTimeKey);
  return value > 0 ? static_cast<int64_t>(value) : 0;
}

// Midnight of the current day from the calendar, in milliseconds since 1970, the unit used for
// record times.
int64_t CrashHandler::getTimeOfTodayStart() {
  platform::Calendar calendar;
  return static_cast<int64_t>(calendar.startOfDay(platform::Date::now()).timeIntervalSince1970() * 1000.0);
}

bool CrashHandler::expExist() {
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  std::optional<AnalyticsError> error;
  int32_t count;
  // In merge mode a pending upload is a record never sent (count 0), or, when there is none, a
  // repeated record with count 2 or more and time up to today's start. Outside merge mode any
  // stored crash record counts.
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
  // A store error is logged and reported as no pending crash.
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
  // Targets records at count 1 with time up to today's start, the state doUploadPostProcess leaves
  // after a same-day send.
  condition.set("time", ANAPersistPropRange::make(std::nullopt, getTimeOfTodayStart()));
  condition.set("count", platform::Value(1));
  std::optional<AnalyticsError> error;
  auto stale = handler->getObjectsByCondition(condition, &error);
  // A null result means the query failed; an empty list means there is nothing to remove.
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

// ---- records ----

namespace {

std::shared_ptr<NSExpAttachment> textAttachment(const std::string& name, const std::string& text) {
  auto attachment = std::make_shared<NSExpAttachment>();
  // Every text attachment built here uses attachment type 11.
  attachment->type = 11;
  attachment->fileName = name;
  attachment->data = platform::dataFromString(text);
  return attachment;
}

CrashHandler::Records asRecords(const std::optional<AnaSqlitePersistHandler::Objects>& objects) {
  CrashHandler::Records records;
  if (!objects) return records;
  for (const auto& object : *objects)
    if (auto record = std::dynamic_pointer_cast<NSExpUpload>(object)) records.push_back(record);
  return records;
}

platform::Value condition(std::initializer_list<std::pair<const char*, platform::Value>> entries) {
  platform::Value dictionary = platform::Value::emptyDictionary();
  for (const auto& [key, value] : entries) dictionary.set(key, value);
  return dictionary;
}

std::string text(const std::optional<std::string>& value) {
  return value.value_or("");
}

}  // namespace

bool CrashHandler::saveCrashData(bool* storeFailed) {
  if (storeFailed) *storeFailed = false;
  auto data = CrashReportData::expData();
  std::optional<std::string> type;
  int64_t time;
  std::optional<std::vector<std::string>> stackNames;
  {
    std::lock_guard lock(data->mutex);
    type = data->type;
    time = data->time;
    stackNames = data->crashStackShortNames;
  }
  // No exception type means no crash was captured, so nothing is stored and the last crash time is
  // left unchanged.
  if (!type) return false;
  persistLastCrashTime(time);
  bool excluded = false;
  auto exclude = excludeShortNames();
  // A crash is excluded when any configured short name appears among the crashing stack's image
  // names, e.g. exclude {"libA"} against stack {"app", "libA"}.
  if (exclude && !exclude->empty() && stackNames) {
    for (const auto& name : *exclude)
      if (std::find(stackNames->begin(), stackNames->end(), name) != stackNames->end()) excluded = true;
  }
  // Excluded crashes are stored only when excludeSave is on, and even then they don't set the
  // need-report flag below.
  if (excluded && !excludeSave()) return false;
  auto record = generateExpUploadObj();
  // storeFailed separates a store failure from a skipped crash; both return false.
  if (!persistCrashToDB(record)) {
    if (storeFailed) *storeFailed = true;
    return false;
  }
  if (!excluded) persistLastCrashNeedReport(true);
  if (auto attach = attachLog()) {
    // The record is found again by crash time, which also finds a merged row because
    // persistCrashToDB moves its time to this crash. An existing crash_attach.log is overwritten,
    // not appended.
    if (auto stored = getCrashByTime(time)) {
      if (!stored->attachmentList) stored->attachmentList.emplace();
      if (auto existing = stored->attachmentNamed("crash_attach.log")) {
        existing->data = platform::dataFromString(*attach);
      } else {
        stored->attachmentList->push_back(textAttachment("crash_attach.log", *attach));
      }
      if (!updateCrash(stored)) TWYN_LOG_ERROR("ERROR: error when update crashe {}", "update failed");
    }
  }
  return true;
}

std::shared_ptr<NSExpUpload> CrashHandler::generateExpUploadObj() {
  auto data = CrashReportData::expData();
  auto model = AnaModel::getDefualtAnaModel();
  // The report data lock is held for the whole build, and createMemoData below takes the handler's
  // own lock inside it.
  std::lock_guard dataLock(data->mutex);
  // The crashed run's facts where the report carries them, this run's otherwise.
  auto fact = [&](const char* key, std::optional<std::string> current) -> std::optional<std::string> {
    auto it = data->runFacts.find(key);
    if (it != data->runFacts.end() && !it->second.empty()) return it->second;
    return current;
  };
  auto record = std::make_shared<NSExpUpload>();
  record->type = kRecordType;
  record->priority = 1;
  record->time = data->time;
  record->crashType = std::string("100");
  record->exceptionType = data->type;
  record->excepitonAddress = data->address;
  // The digest covers app id, version, build, exception type and address list, so the same crash
  // in the same app build gives the same hash. The md5 number derived from it is the key
  // persistCrashToDB merges on.
  std::string digestSource = text(fact("appId", model->appId())) + text(fact("appVersion", model->appVersion())) +
                             text(fact("appVerbuild", model->appVerbuild())) + text(data->type) + text(data->addresses);
  record->hash = AnaEncryptUtil::MD5(digestSource);
  record->md5 = static_cast<int64_t>(AnaModel::stringHash(*record->hash));
  // Count 0 marks the record as not yet uploaded.
  record->count = 0;
  record->cashTime = data->time;
  record->threadName = data->thread.value_or("nil");
  record->callStack = data->errorStack.value_or("nil");
  record->causedBy = data->error.value_or("nil");
  record->appName = data->processName;
  record->appUUID = data->processUUID;
  record->appArch = data->processArch;
  record->memo = createMemoData();
  if (data->crashBinInfos) {
    record->appInfoList.emplace();
    for (const auto& info : *data->crashBinInfos) {
      auto app = std::make_shared<NSAppInfo>();
      app->processName = info.processName;
      app->processUUID = info.processUUID;
      app->cpuArchVersion = info.processArch;
      record->appInfoList->push_back(app);
    }
  }
  auto run = std::make_shared<NSRunInfo>();
  run->cpu = AnaDeviceUtil::getCpuUsage();
  run->battery = AnaDeviceUtil::getBatteryLevel();
  run->freeMem = static_cast<int64_t>(AnaDeviceUtil::getFreeMemory());
  run->freeStorage = static_cast<int64_t>(AnaDeviceUtil::getFreeSpace());
  run->freeSDCard = static_cast<int64_t>(AnaDeviceUtil::getFreeSDCard());
  record->runInfo = run;
  auto mobile = std::make_shared<NSMobileInfo>();
  // The device symbol prefers the guid (the crashed run's first), then the vendor id, then the
  // open udid.
  if (auto guid = fact("guid", model->guid())) {
    mobile->symbol = *guid;
  } else if (auto vendor = model->getUdidVendor()) {
    mobile->symbol = *vendor;
  } else {
    mobile->symbol = model->getOpenUdid();
  }
  mobile->other = std::string(AnaDeviceUtil::isReet() ? "isRooted=true" : "isRooted=false");
  record->mobileInfo = mobile;
  auto contact = std::make_shared<NSContactInfo>();
  auto xua = fact("xua", model->xua());
  // A missing or empty xua is sent as "nil"; with no device name and no contact either,
  // contact->all becomes "nil;nil".
  contact->xua = xua && !xua->empty() ? AnaNetworkUtil::percentEscape(*xua) : std::string("nil");
  auto deviceName = fact("deviceName", model->deviceName());
  std::string other = deviceName && !deviceName->empty() ? *deviceName : std::string("nil");
  // When a contact text exists, the device name and the contact are joined with '#' and escaped
  // together.
  if (auto contactText = model->contact()) other = AnaNetworkUtil::percentEscape(other + "#" + *contactText);
  contact->other = other;
  contact->all = *contact->xua + ";" + other;
  record->contactInfo = contact;
  if (data->crashlog) {
    record->attachmentList.emplace();
    record->attachmentList->push_back(textAttachment("crash.log", *data->crashlog));
  }
  return record;
}

std::string CrashHandler::createMemoData() {
  std::lock_guard lock(mutex_);
  auto model = AnaModel::getDefualtAnaModel();
  char number[64];
  // %f prints six decimals, so 14.5 becomes "14.500000".
  std::snprintf(number, sizeof number, "%f", static_cast<double>(model->osVerFloat()));
  std::string memo = text(model->osVer()) + "_" + number;
  // Fields are joined with underscores and empty strings hold unused slots, so each field keeps a
  // fixed position. A missing resolution is written as "(null)", and other missing fields are
  // written as empty.
  memo += "_" + text(model->channel_id()) + "_" + "" + "_" + text(model->gatewayIP());
  memo += "_" + text(model->imsi()) + "_" + text(model->openudid()) + "_" + text(model->macadd());
  memo += std::string("_") + "" + "_" + "" + "_" + "Apple" + "_" + text(model->hardwareModel());
  memo += "_____" + std::to_string(model->ramSize()) + "_" + std::to_string(model->romSize()) + "_" +
          text(model->cpuType()) + "_" + "" + "_" + model->resolution().value_or("(null)");
  memo += "_" + text(model->apn()) + "_" + "" + "_" + "" + "_" + text(model->country()) + "_" + text(model->language());
  return memo;
}

void CrashHandler::checkDBSizeAndClean() {
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  std::optional<AnalyticsError> error;
  int32_t count = handler->getObjectCountOfType(kRecordType, &error);
  if (error) {
    TWYN_LOG_ERROR("ERROR: got err when query cur exp count {}", error->description);
    return;
  }
  // Fewer than ten records need no trimming; at ten or more, count - 9 records are deleted so that
  // nine remain before the new one is saved, e.g. 12 stored removes 3.
  if (count < 10) return;
  std::optional<AnalyticsError> fetchError;
  auto oldest = handler->getObjectsWithCountOfType(kRecordType, count - 9, &fetchError);
  if (!oldest) {
    TWYN_LOG_ERROR("ERROR: error when get crashe count {}", fetchError ? fetchError->description : std::string());
    return;
  }
  std::optional<AnalyticsError> deleteError;
  if (!oldest->empty() && !handler->deleteObjects(*oldest, &deleteError)) {
    TWYN_LOG_ERROR("ERROR: error when delete overcount crashes {}",
                   deleteError ? deleteError->description : std::string());
  }
}

bool CrashHandler::persistCrashToDB(const std::shared_ptr<NSExpUpload>& record) {
  checkDBSizeAndClean();
  // In merge mode a stored record with the same md5 absorbs this crash instead of a new row being
  // saved.
  if (CrashReporter::sharedInstance()->isExpMergeUpload()) {
    if (auto stored = getCrashWithMD5(record->md5)) {
      if (stored->attachmentList) {
        // crash_times.log collects the occurrence times: it is created as "<stored time>;<new
        // time>" (e.g. "100;250") and each later repeat appends ";<time>". A stored record without
        // an attachment list gets no times log.
        if (auto times = stored->attachmentNamed("crash_times.log")) {
          std::string old = times->data ? platform::stringFromData(*times->data) : std::string();
          times->data = platform::dataFromString(old + ";" + std::to_string(record->time));
        } else {
          stored->attachmentList->push_back(
              textAttachment("crash_times.log", std::to_string(stored->time) + ";" + std::to_string(record->time)));
        }
      }
      // The stored row takes the new crash's time, so getCrashByTime finds it afterwards.
      stored->count = stored->count + 1;
      stored->cashTime = record->cashTime;
      stored->time = record->time;
      return updateCrash(stored);
    }
  }
  std::optional<AnalyticsError> error;
  if (!AnaSqlitePersistHandler::getDefaultHandler()->saveObject(record, &error)) {
    TWYN_LOG_ERROR("ERROR: CRASH_LOG: got an error when save crash {}", error ? error->description : std::string());
    return false;
  }
  return true;
}

bool CrashHandler::updateCrash(const std::shared_ptr<NSExpUpload>& record) {
  if (!record) {
    TWYN_LOG_ERROR("ERROR: error in doUploadPostProcess, arr obj is not NSExpUpload");
    return false;
  }
  std::optional<AnalyticsError> error;
  if (!AnaSqlitePersistHandler::getDefaultHandler()->updateObject(record, &error)) {
    TWYN_LOG_ERROR("ERROR: updateCrash update obj faile for {}", error ? error->description : std::string());
    return false;
  }
  return true;
}

CrashHandler::Records CrashHandler::getCrashWithZeroCount(int32_t limit) {
  std::optional<AnalyticsError> error;
  auto objects = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsByCondition(
      condition({{"type", platform::Value(kRecordType)},
                 {"count", platform::Value(0)},
                 {"order by", AnaPersistOrderby::make("time", false)},
                 {"limit", platform::Value(limit)}}),
      &error);
  // A failed query is logged and yields an empty list.
  if (!objects) {
    TWYN_LOG_ERROR("ERROR: got error when getTodayCrashedWithOneCount: getObjectsByCondition failed for {}",
                   error ? error->description : std::string());
  }
  return asRecords(objects);
}

CrashHandler::Records CrashHandler::getCrashBeforeTodayWithMoreThanOneCount(int32_t limit) {
  std::optional<AnalyticsError> error;
  auto objects = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsByCondition(
      condition({{"type", platform::Value(kRecordType)},
                 {"time", ANAPersistPropRange::make(std::nullopt, getTimeOfTodayStart())},
                 {"count", ANAPersistPropRange::make(2, std::nullopt)},
                 {"order by", AnaPersistOrderby::make("time", false)},
                 {"limit", platform::Value(limit)}}),
      &error);
  if (!objects) {
    TWYN_LOG_ERROR("ERROR: got error when getTodayCrashedWithOneCount: getObjectsByCondition failed for {}",
                   error ? error->description : std::string());
  }
  return asRecords(objects);
}

CrashHandler::Records CrashHandler::getCrashBeforeTodayWithOneCount() {
  std::optional<AnalyticsError> error;
  auto objects = AnaSqlitePersistHandler::getDefaultHandler()->getObjectsByCondition(
      condition({{"type", platform::Value(kRecordType)},
                 {"time", ANAPersistPropRange::make(std::nullopt, getTimeOfTodayStart())},
                 {"count", platform::Value(1)}}),
      &error);
  if (!objects) {
    TWYN_LOG_ERROR("ERROR: got error when getCrashBeforeTodayWithOneCount: getObjectsByCondition failed for {}",
                   error ? error->description : std::string());
  }
  return asRecords(objects);
}

CrashHandler::Records CrashHandler::getCrashedNeedUpload(int32_t limit) {
  Records chosen = getCrashWithZeroCount(limit);
  // Unsent records fill the batch first, and repeats from before today fill only the room left;
  // limit 5 with 3 unsent adds at most 2 repeats.
  if (static_cast<int32_t>(chosen.size()) >= limit) return chosen;
  Records older = getCrashBeforeTodayWithMoreThanOneCount(limit);
  size_t room = static_cast<size_t>(limit) - chosen.size();
  for (size_t i = 0; i < older.size() && i < room; ++i) chosen.push_back(older[i]);
  return chosen;
}

std::shared_ptr<NSExpUpload> CrashHandler::getCrashWithMD5(int64_t md5) {
  // md5 0 is refused rather than queried.
  if (md5 == 0) {
    TWYN_LOG_ERROR("ERROR: md5 must not 0");
    return nullptr;
  }
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  std::optional<AnalyticsError> error;
  auto records = asRecords(handler->getObjectsByCondition(
      condition({{"type", platform::Value(kRecordType)}, {"md5", platform::Value(md5)}}), &error));
  if (error || records.empty()) return nullptr;
  if (records.size() == 1) return records.front();
  // Duplicates for one md5 are all deleted and null is returned, so the caller saves the crash as
  // a new record.
  TWYN_LOG_ERROR("ERROR: getCrashWithMD5 got more than one crash record, now clean all");
  std::optional<AnalyticsError> deleteError;
  if (!handler->deleteObjects({records.begin(), records.end()}, &deleteError)) {
    TWYN_LOG_ERROR("ERROR: getCrashWithMD5 delete crash record failed {}",
                   deleteError ? deleteError->description : std::string());
  }
  return nullptr;
}

std::shared_ptr<NSExpUpload> CrashHandler::getCrashByTime(int64_t time) {
  if (time == 0) {
    TWYN_LOG_ERROR("ERROR: time must not 0");
    return nullptr;
  }
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  std::optional<AnalyticsError> error;
  auto records = asRecords(handler->getObjectsByCondition(
      condition({{"type", platform::Value(kRecordType)}, {"time", platform::Value(time)}}), &error));
  // A store error is not checked separately here; it shows up as an empty result.
  if (records.empty()) return nullptr;
  // With several matches all of them are deleted from the store, yet the first is still returned.
  if (records.size() > 1) {
    TWYN_LOG_ERROR("ERROR: getCrashByTime got more than one crash record, now clean all and return first");
    std::optional<AnalyticsError> deleteError;
    if (!handler->deleteObjects({records.begin(), records.end()}, &deleteError)) {
      TWYN_LOG_ERROR("ERROR: getCrashByTime delete crash record failed {}",
                     deleteError ? deleteError->description : std::string());
    }
  }
  return records.front();
}

bool CrashHandler::doUploadPostProcess(const Records& records) {
  // Outside merge mode every uploaded record is deleted.
  if (!CrashReporter::sharedInstance()->isExpMergeUpload()) return cleanCrashReports(records);
  // ok turns false on any failed step, but every record is still processed.
  bool ok = true;
  int64_t todayStart = getTimeOfTodayStart();
  for (const auto& record : records) {
    if (!record) continue;
    // Records from before today are deleted after upload. Today's unsent ones move to count 1, so
    // expExist and getCrashWithZeroCount stop finding them, and cleanInvalidExp removes them once
    // the day is over.
    if (record->time < todayStart) {
      ok = cleanCrashReport(record->id) && ok;
    } else if (record->count == 0) {
      record->count = 1;
      ok = updateCrash(record) && ok;
    }
  }
  return ok;
}

bool CrashHandler::cleanCrashReport(int32_t id) {
  return AnaSqlitePersistHandler::getDefaultHandler()->deleteObjectById(id);
}

bool CrashHandler::cleanCrashReports(const Records& records) {
  // An empty list returns true without touching the store; otherwise all records go in one delete
  // call.
  if (records.empty()) return true;
  std::optional<AnalyticsError> error;
  if (!AnaSqlitePersistHandler::getDefaultHandler()->deleteObjects({records.begin(), records.end()}, &error)) {
    TWYN_LOG_ERROR("ERROR: UPLOAD_ERR:reomve uploaded crash reports meet error {} ",
                   error ? error->description : std::string());
    return false;
  }
  return true;
}

bool CrashHandler::cleanAllCrashReport() {
  // Removes every crash record regardless of count or time.
  return AnaSqlitePersistHandler::getDefaultHandler()->deleteObjectsByType(kRecordType);
}

// Text that saveCrashData attaches as crash_attach.log to the record it has just saved.
std::optional<std::string> CrashHandler::attachLog() {
  std::lock_guard lock(mutex_);
  return attachLog_;
}
void CrashHandler::setAttachLog(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  attachLog_ = std::move(text);
}
// Image short names whose crashes saveCrashData treats as excluded.
std::optional<std::vector<std::string>> CrashHandler::excludeShortNames() {
  std::lock_guard lock(mutex_);
  return excludeShortNames_;
}
void CrashHandler::setExcludeShortNames(std::optional<std::vector<std::string>> names) {
  std::lock_guard lock(mutex_);
  excludeShortNames_ = std::move(names);
}
bool CrashHandler::excludeSave() {
  std::lock_guard lock(mutex_);
  return excludeSave_;
}
void CrashHandler::setExcludeSave(bool save) {
  std::lock_guard lock(mutex_);
  excludeSave_ = save;
}
