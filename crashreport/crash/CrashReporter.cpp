/*
 * Runs crash reporting for the process through one shared CrashReporter. install first turns the
 * raw report left by the last run into stored records through CrashHandler, then prepares the raw
 * report file and installs the signal and exception hooks. Records leave in one of two ways:
 * uploadCrashes queues doUpload, which hands a size-bounded package to the network queue; or
 * getUploadData returns encoded bytes, and with clean false the caller must then call
 * uploadFinishWithResult, which deletes the records when accepted, before asking again. Instance
 * state is guarded by mutex_, while the options and the hook flag live in process-wide atomics.
 */
#include "crashreport/crash/CrashReporter.h"

#include <execinfo.h>
#include <libunwind.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "crashreport/core/AnaBackgroundWork.h"
#include "crashreport/core/Analytics.h"
#include "crashreport/core/AnalyticsOperationCenter.h"
#include "crashreport/crash/AnaCrashGenerator.h"
#include "crashreport/crash/AnaCrashRawReport.h"
#include "crashreport/crash/AnaCrashUploadHandler.h"
#include "crashreport/crash/AnaNSExpHandler.h"
#include "crashreport/crash/AnaSigHandler.h"
#include "crashreport/crash/AnalyticsCrashModule.h"
#include "crashreport/crash/CrashHandler.h"
#include "crashreport/crash/CrashReportData.h"
#include "crashreport/crash/NSExceptionUploadPackage.h"
#include "crashreport/crash/NSExpUpload.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/network/AnaNetWorkHandlerQueue.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/persist/AnalyticsPersistObjectRegister.h"
#include "crashreport/protocol/AnaUvoWrapHelper.h"
#include "crashreport/strategy/AnaCrashStrategy.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/util/AnaErrorPopulator.h"
#include "crashreport/util/AnaNetworkUtil.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex gCrashReporterInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<CrashReporter>> gCrashReporterInstanceHolder;
constinit std::shared_ptr<CrashReporter>& gCrashReporterInstance = *gCrashReporterInstanceHolder;
// These outlive the instance: resetForTesting restores the first three to their defaults but
// leaves gCaptureInstalled, so hooks installed by an earlier instance stay recorded as installed.
std::atomic<bool> gCleanBeforeUpload{false};
std::atomic<bool> gSymbolicateInProcess{false};
std::atomic<bool> gUserMachHandler{true};
std::atomic<bool> gCaptureInstalled{false};
}  // namespace

std::shared_ptr<CrashReporter> CrashReporter::sharedInstance() {
  std::lock_guard lock(gCrashReporterInstanceMutex);
  if (!gCrashReporterInstance) gCrashReporterInstance = std::make_shared<CrashReporter>();
  return gCrashReporterInstance;
}

void CrashReporter::resetForTesting() {
  std::lock_guard lock(gCrashReporterInstanceMutex);
  gCrashReporterInstance.reset();
  gCleanBeforeUpload = false;
  gSymbolicateInProcess = false;
  gUserMachHandler = true;
}

// Runs on every construction, including the fresh instance made after resetForTesting.
CrashReporter::CrashReporter() {
  AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<NSExpUpload>(NSExpUpload::kPersistType);
  AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaCrashUploadHandler>(kHandlerKey);
}

std::string CrashReporter::rawReportPath() {
  return AnaSqlitePersistHandler::getDefaultHandlerWithOutInitDB()->getDBPath() + "/" + kRawReportName;
}

// Each slot is a report waiting for its record to be stored, e.g. slot 2 is the raw report path
// plus ".unsaved.2".
std::string CrashReporter::keptReportPath(int slot) {
  return rawReportPath() + ".unsaved." + std::to_string(slot);
}

// The raw report of the last run is first moved aside (the capture of this run reuses the raw
// report's file), then turned into a record; its file goes only once the record is stored. A report
// whose record could not be stored stays aside for the next launch (at most kMaxKeptReports of them).
bool CrashReporter::collectPendingReport() {
  std::lock_guard lock(mutex_);
  if (collected_) return false;
  // Set before any work, so install and isLastCloseByCrash collect at most once per instance, even
  // when the store failed.
  collected_ = true;
  std::string path = rawReportPath();
  if (auto bytes = platform::FileManager::contentsAtPath(path); bytes && !bytes->empty()) {
    auto parsed = AnaCrashRawReport::parse(platform::stringFromData(*bytes));
    int slot = 0;
    while (slot < kMaxKeptReports && platform::FileManager::fileExists(keptReportPath(slot))) ++slot;
    // An unreadable report or one with no free slot is deleted; only the full-slots case is
    // logged.
    if (!parsed.report || slot == kMaxKeptReports) {
      if (parsed.report) TWYN_LOG_ERROR("ERROR: CRASH_LOG: too many crash reports wait for the store; one is dropped");
      platform::FileManager::removeItem(path);
    } else {
      // The counters count the crash once, when its report is first read.
      auto handler = CrashHandler::sharedInstance();
      handler->initStatistics();
      // With entries == 2, the crash and handler counters rise by one each and the fail counter
      // does not.
      if (parsed.entries >= 1) handler->addToCounter(CrashHandler::Counter::CrashCount, 1);
      if (parsed.entries >= 2) handler->addToCounter(CrashHandler::Counter::HandlerCount, 1);
      if (parsed.entries >= 3) handler->addToCounter(CrashHandler::Counter::HandlerFailCount, 1);
      // When the move fails, the file is removed anyway, so the same report is never read and
      // counted a second time.
      if (!platform::FileManager::moveItem(path, keptReportPath(slot))) platform::FileManager::removeItem(path);
    }
  }
  bool stored = false;
  // Walks every slot, so reports left aside by earlier launches get another try at the store.
  for (int slot = 0; slot < kMaxKeptReports; ++slot) {
    std::string kept = keptReportPath(slot);
    auto bytes = platform::FileManager::contentsAtPath(kept);
    if (!bytes) continue;
    auto parsed = AnaCrashRawReport::parse(platform::stringFromData(*bytes));
    if (!parsed.report) {
      platform::FileManager::removeItem(kept);
      continue;
    }
    AnaSqlitePersistHandler::getDefaultHandler();
    auto handler = CrashHandler::sharedInstance();
    handler->initStatistics();
    // Builds the crash facts from the parsed report, symbolicating in process when that option is
    // on; saveCrashData then turns them into a record.
    AnaCrashGenerator::sharedInstance().generateReport(*parsed.report, isEnableSymbolicateInProcess());
    bool storeFailed = false;
    bool saved = handler->saveCrashData(&storeFailed);
    // A crash that is deliberately not kept (saved false, storeFailed false) still has its file
    // deleted below.
    if (storeFailed) continue;  // kept for the next launch
    platform::FileManager::removeItem(kept);
    // True when any slot produced a stored record.
    stored = stored || saved;
  }
  return stored;
}

void CrashReporter::install(const std::optional<std::string>& userId) {
  std::lock_guard lock(mutex_);
  // Runs on every call, even when already installed; an absent user id is stored as an empty
  // string.
  AnaModel::getDefualtAnaModel()->setXua(userId.value_or(""));
  if (installed_) return;
  // Comes before prepare, which reuses the raw report's path, so the last run's report is read
  // before this run's capture takes the file.
  collectPendingReport();
  // The flag is process-wide, so a new instance after resetForTesting does not install the hooks a
  // second time.
  if (!gCaptureInstalled) {
    AnaCrashRawReport::prepare(rawReportPath());
    AnaSigHandler::sharedInstance().install();
    AnaNSExpHandler::sharedInstance().install();
    gCaptureInstalled = true;
  }
  installed_ = true;
  // Runs 30 seconds later and only initializes the collect data if nothing has done it yet, so a
  // reinstall after uninstall does not repeat it.
  AnaBackgroundWork::after(platform::seconds(30), [] {
    auto model = AnaModel::getDefualtAnaModel();
    if (!model->collectDataInited()) model->initCollectData();
  });
}

void CrashReporter::install(const std::optional<std::string>& userId, bool uploadAtomatic) {
  install(userId);
  // Passing nullptr through uploadCrashes also replaces any delegate set before.
  if (uploadAtomatic && isInstalled()) uploadCrashes(nullptr);
}

void CrashReporter::uninstall() {
  std::lock_guard lock(mutex_);
  // Only undoes an install made by this instance; disableCapture checks the process-wide flag
  // instead, so it also removes hooks installed by an earlier instance.
  if (!installed_) return;
  AnaNSExpHandler::sharedInstance().uninstall();
  AnaSigHandler::sharedInstance().uninstall();
  installed_ = false;
  gCaptureInstalled = false;
}

void CrashReporter::disableCapture() {
  std::lock_guard lock(mutex_);
  if (!gCaptureInstalled) return;
  AnaNSExpHandler::sharedInstance().uninstall();
  AnaSigHandler::sharedInstance().uninstall();
  gCaptureInstalled = false;
  installed_ = false;
}

bool CrashReporter::isInstalled() const {
  std::lock_guard lock(mutex_);
  return installed_;
}

void CrashReporter::refreshCrashFacts() {
  // Does nothing until install has prepared the raw report.
  if (AnaCrashRawReport::prepared()) AnaCrashRawReport::refreshFacts();
}

void CrashReporter::setUserId(const std::optional<std::string>& userId) {
  std::lock_guard lock(mutex_);
  // An absent or empty id is ignored and keeps the previous value, unlike install, which stores an
  // empty string.
  if (userId && !userId->empty()) {
    AnaModel::getDefualtAnaModel()->setXua(*userId);
    refreshCrashFacts();
  }
}

void CrashReporter::setGUID(const std::optional<std::string>& guid) {
  std::lock_guard lock(mutex_);
  if (guid && !guid->empty()) {
    AnaModel::getDefualtAnaModel()->setGuid(*guid);
    refreshCrashFacts();
  }
}

bool CrashReporter::isLastCloseByCrash() {
  std::lock_guard lock(mutex_);
  // The answer is cached per instance, and the stored flag is cleared on the first true answer, so
  // later instances and launches see false until another crash sets it.
  if (!lastCloseByCrash_) {
    collectPendingReport();
    auto handler = CrashHandler::sharedInstance();
    lastCloseByCrash_ = handler->hasLastCrashNeedReport();
    if (*lastCloseByCrash_) handler->persistLastCrashNeedReport(false);
  }
  return *lastCloseByCrash_;
}

void CrashReporter::setExpMergeUpload(bool merge) {
  std::lock_guard lock(mutex_);
  mergeExp_ = merge;
}

bool CrashReporter::isExpMergeUpload() const {
  auto live = Analytics::getDefualtAnalytics()->localStrategy();
  auto crash = AnalyticsCrashModule::sharedInstance()->strategy();
  // The crash strategy's setting wins only when the live strategy uses the server and a crash
  // strategy exists; otherwise the local setting applies.
  if (live && live->useServer() && crash) return crash->isMerge();
  std::lock_guard lock(mutex_);
  return mergeExp_;
}

void CrashReporter::setCleanBeforeUpload(bool clean) {
  gCleanBeforeUpload = clean;
}
bool CrashReporter::isCleanBeforeUpload() const {
  return gCleanBeforeUpload;
}
void CrashReporter::setEnableSymbolicateInProcess(bool on) {
  gSymbolicateInProcess = on;
}
bool CrashReporter::isEnableSymbolicateInProcess() const {
  return gSymbolicateInProcess;
}
void CrashReporter::setUserMachHandler(bool on) {
  gUserMachHandler = on;
}

bool CrashReporter::setExcludeShortName(const std::vector<std::string>& names, bool saveAndUpload) {
  auto handler = CrashHandler::sharedInstance();
  handler->setExcludeSave(saveAndUpload);
  handler->setExcludeShortNames(names);
  return true;
}

void CrashReporter::setAttachLog(const std::optional<std::string>& text) {
  // An absent text keeps the previous attach log; an empty text replaces it with an empty one.
  if (!text) return;
  // Cut at a character boundary of the UTF-8 text.
  std::string cut;
  size_t characters = 0;
  for (size_t i = 0; i < text->size() && characters < kMaxAttachLog;) {
    unsigned char c = static_cast<unsigned char>((*text)[i]);
    // The character length comes from the lead byte alone: below 0x80 gives 1, 110xxxxx gives 2,
    // 1110xxxx gives 3, anything else 4.
    size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    // Characters beyond the basic plane count twice, as UTF-16 counts them.
    characters += length == 4 ? 2 : 1;
    // With a limit of 3, "ab" followed by a four-byte emoji counts 1, 2, then 4, which is over the
    // limit, so the cut is "ab".
    if (characters > kMaxAttachLog) break;
    cut.append(*text, i, length);
    i += length;
  }
  CrashHandler::sharedInstance()->setAttachLog(cut);
}

std::optional<std::vector<std::shared_ptr<NSExpUpload>>> CrashReporter::getCrashToUpload() {
  // Up to 10 records on WLAN, 3 otherwise.
  int32_t limit = AnaNetworkUtil::activeWLAN() ? 10 : 3;
  auto handler = CrashHandler::sharedInstance();
  // Invalid records are cleaned before the query, so they are never picked.
  handler->cleanInvalidExp();
  auto records = handler->getCrashedNeedUpload(limit);
  if (records.empty()) return std::nullopt;
  // The attach log goes onto the first record only.
  if (auto attach = handler->attachLog()) {
    auto& first = records.front();
    if (!first->attachmentList) first->attachmentList.emplace();
    if (auto existing = first->attachmentNamed("crash_attach.log")) {
      std::string old = existing->data ? platform::stringFromData(*existing->data) : std::string();
      // An existing attachment is extended rather than duplicated: old "A" and new "B" give
      // "A;\nB".
      existing->data = platform::dataFromString(old + ";\n" + *attach);
    } else {
      auto attachment = std::make_shared<NSExpAttachment>();
      attachment->type = 11;
      attachment->fileName = std::string("crash_attach.log");
      attachment->data = platform::dataFromString(*attach);
      first->attachmentList->push_back(attachment);
    }
  }
  return records;
}

std::shared_ptr<NSRequestPackage> CrashReporter::getUploadPkg(int32_t byteLimit, bool clean) {
  auto records = getCrashToUpload();
  std::vector<std::shared_ptr<NSExpUpload>> taken;
  if (records) {
    int64_t total = 0;
    for (const auto& record : *records) {
      auto bytes = record->encodeData();
      total += bytes ? static_cast<int64_t>(bytes->size()) : 0;
      // The first record is always taken; after that the loop stops before a record that brings
      // the running total to the limit. With a limit of 100 and sizes 60, 30, 20, the totals are
      // 60, 90, 110, so two records go. A limit of zero or less takes every record.
      if (!taken.empty() && byteLimit > 0 && total >= byteLimit) break;
      taken.push_back(record);
    }
  }
  // With clean, the taken records are post-processed now, before anything is sent.
  if (clean) CrashHandler::sharedInstance()->doUploadPostProcess(taken);
  // A package is built even when no record was taken, so the caller gets a request with an empty
  // list.
  auto package = std::make_shared<NSExceptionUploadPackage>();
  package->list = taken;
  auto model = AnaModel::getDefualtAnaModel();
  auto request =
      NSRequestPackage::initWithData(model->appId().value_or(""), model->appVersion().value_or(""),
                                     model->sdkId().value_or(""), model->sdkVersion().value_or(""), 206, package);
  if (auto v = model->hardwareOs()) request->hardwareOs = *v;
  if (auto v = model->xua()) request->xua = *v;
  if (auto v = model->appVerbuild()) request->appVerBuild = *v;
  return request;
}

bool CrashReporter::uploadCrashes(std::shared_ptr<CrashUploadResultDelegete> delegate) {
  setDelegate(std::move(delegate));
  // A weak pointer, so a queued upload neither keeps a reset instance alive nor runs for one that
  // is gone.
  std::weak_ptr<CrashReporter> weak = gCrashReporterInstance;
  AnalyticsOperationCenter::sharedInstance().addOperation([weak] {
    if (auto self = weak.lock()) self->doUpload();
  });
  // True once the upload is queued; it says nothing about the upload's result.
  return true;
}

bool CrashReporter::doUpload() {
  std::lock_guard lock(mutex_);
  try {
    auto package = getUploadPkg(kByteLimit, isCleanBeforeUpload());
    if (!package) return false;
    std::optional<std::string> url = AnalyticsCrashModule::sharedInstance()->uploadUrl();
    if (!url) {
      // The crash module's URL comes first, then the live strategy's, then the default upload URL.
      if (auto live = Analytics::getDefualtAnalytics()->localStrategy()) url = live->url();
    }
    auto order = AnaRequestDataPackage::initWithRequestPackage(package, 1, kHandlerKey,
                                                               url.value_or(AnalyticsSettings::defaultUploadURL()));
    order->needRetry = true;
    AnaNetWorkHandlerQueue::sharedInstance().addRequest(order);
    // Counts the attempt when it is queued, not when it succeeds.
    CrashHandler::sharedInstance()->addToCounter(CrashHandler::Counter::UploadTimes, 1);
    return true;
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("ERROR: got upload crash c++ exception {}", e.what());
    return false;
  }
}

std::optional<platform::Data> CrashReporter::getUploadData(bool clean, AnaErrorOut error) {
  std::lock_guard lock(mutex_);
  // When a previous call with clean false is still unfinished, the same bytes are returned
  // together with an error, and no new package is built.
  if (pendingPackage_ && pendingData_) {
    TWYN_LOG_ERROR(
        "ERROR: error getUploadData, you didnot clean data gotten last time, call uploadFinishWithResult first");
    AnaErrorPopulator::populateError(error, 8,
                                     "invalid callable, set cleanDataAtomatic to NO must call uploadFinishWithResult "
                                     "before another call of  getUploadData");
    return pendingData_;
  }
  // Assigned even when clean is set; it is dropped again below once the bytes exist.
  pendingPackage_ = getUploadPkg(kByteLimit, clean);
  if (!pendingPackage_) return std::nullopt;
  std::optional<AnalyticsError> wrapError;
  AnaUvoWrapHelper helper;
  auto bytes = helper.createReqData(*pendingPackage_, std::string("detail"), std::string("upload"),
                                    std::string("access"), 2, 1, AnalyticsSettings::defaultRequestKey(), &wrapError);
  if (!bytes) {
    std::string text = wrapError ? wrapError->description : std::string();
    TWYN_LOG_ERROR("ERROR: create uvo request protocol meet crash {}", text);
    AnaErrorPopulator::populateError(error, 8, "getUploadData meet crash " + text);
    // Cleared, so the next call builds a new package instead of reporting one as pending.
    pendingPackage_.reset();
    return std::nullopt;
  }
  if (clean) {
    // With clean, the records were already post-processed in getUploadPkg, so nothing is held for
    // uploadFinishWithResult.
    pendingPackage_.reset();
  } else {
    // Held so that a repeated call returns these bytes, until uploadFinishWithResult clears them.
    pendingData_ = bytes;
  }
  return bytes;
}

bool CrashReporter::uploadFinishWithResult(bool accepted, AnaErrorOut) {
  std::lock_guard lock(mutex_);
  // Only an accepted result deletes records, and only when a package is still held; after a clean
  // call this does nothing.
  if (accepted && pendingPackage_) {
    // The records of the package handed out: the crash package's own list.
    if (auto package = std::dynamic_pointer_cast<NSExceptionUploadPackage>(pendingPackage_->sBuffer)) {
      if (package->list) cleanCrashRecords(*package->list);
    }
  }
  // Cleared on every result, so after a rejection the next getUploadData reads the records again
  // from the store.
  pendingPackage_.reset();
  pendingData_.reset();
  return true;
}

bool CrashReporter::checkCrash() {
  return CrashHandler::sharedInstance()->expExist();
}

bool CrashReporter::cleanCrashRecord() {
  // The result of the delete is ignored; this always reports true.
  CrashHandler::sharedInstance()->cleanAllCrashReport();
  return true;
}

bool CrashReporter::cleanCrashRecords(const std::vector<std::shared_ptr<NSExpUpload>>& records) {
  return CrashHandler::sharedInstance()->cleanCrashReports(records);
}

std::optional<std::vector<std::string>> CrashReporter::getCrashStackShortNames() {
  auto data = CrashReportData::expData();
  // Copies the field under the data's lock, so the caller gets a snapshot.
  std::lock_guard lock(data->mutex);
  return data->crashStackShortNames;
}

std::optional<std::string> CrashReporter::getCurrentException() {
  auto data = CrashReportData::expData();
  std::lock_guard lock(data->mutex);
  return data->exp;
}

std::optional<std::string> CrashReporter::getCrashStack() {
  auto data = CrashReportData::expData();
  std::lock_guard lock(data->mutex);
  return data->errorStack;
}

void CrashReporter::printCrashStack() {
  void* frames[100];
  // Captures up to 100 frames of the calling thread's stack and prints them to stderr.
  int count = unw_backtrace(frames, 100);
  char** lines = backtrace_symbols(frames, count);
  std::fprintf(stderr, "obtain %d stack frames.\n", count);
  // When symbolization fails, each address is printed with an empty name.
  for (int i = 0; i < count; ++i) std::fprintf(stderr, "%p -- %s\n", frames[i], lines ? lines[i] : "");
  // backtrace_symbols returns a single allocation, so one free releases every line.
  std::free(lines);
}

std::shared_ptr<CrashUploadResultDelegete> CrashReporter::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

void CrashReporter::setDelegate(std::shared_ptr<CrashUploadResultDelegete> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}
