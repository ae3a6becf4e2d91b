/*
 * Drives the crash-report SDK from one shared Analytics object. enableAnlytics records the start
 * time and device model, then runs initLocalService on the background queue. For work type 0 that
 * registers body classes, persistence and the strategy processor, loads the stored strategy and
 * schedules the server query. App notifications then add use and active time to the model and
 * flush records to the database. Modules, strategy, confirmer, test URL and observers are guarded
 * by mutex_; status_ and the time fields are also set outside it.
 */
#include "crashreport/core/Analytics.h"

#include <cmath>
#include <exception>

#include "crashreport/core/AnaBackgroundWork.h"
#include "crashreport/core/AnaProtocolDataRegister.h"
#include "crashreport/crash/CrashReporter.h"
#include "crashreport/mix/AnaMixDataUploader.h"
#include "crashreport/mix/NSMixPackage.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/network/AnaNetFlowRecorder.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/persist/AnalyticsPersistObjectRegister.h"
#include "crashreport/record/AnaLocalDataRecordInterface.h"
#include "crashreport/strategy/AnaCommonStrategyProcesser.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/strategy/AnaStrategyProcessFactory.h"
#include "crashreport/strategy/AnalyticsStrategyQueryHandler.h"
#include "crashreport/util/AnaBundleUtil.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex gAnalyticsInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<Analytics>> gAnalyticsInstanceHolder;
// Names the pointer inside the holder; reset swaps this pointer, never the holder itself.
constinit std::shared_ptr<Analytics>& gAnalyticsInstance = *gAnalyticsInstanceHolder;
}  // namespace

std::shared_ptr<Analytics> Analytics::getDefualtAnalytics() {
  std::lock_guard lock(gAnalyticsInstanceMutex);
  if (!gAnalyticsInstance) gAnalyticsInstance = std::make_shared<Analytics>();
  return gAnalyticsInstance;
}

void Analytics::resetForTesting() {
  // The instance is swapped out under the global lock and its observers are cleared under its own
  // lock afterwards, so the two locks are never held together. The next getDefualtAnalytics builds
  // a new object.
  std::shared_ptr<Analytics> old;
  {
    std::lock_guard lock(gAnalyticsInstanceMutex);
    old.swap(gAnalyticsInstance);
  }
  if (old) {
    std::lock_guard lock(old->mutex_);
    old->observers_.clear();
  }
}

Analytics::Analytics() : localStrategy_(AnaLocalStrategy::getObjWithDefaultSet()) {}

int64_t Analytics::nowMilliseconds() {
  // Whole seconds times 1000, so 12.7 s gives 12000 ms and sub-second precision is lost.
  return static_cast<int64_t>(std::floor(platform::Clock::wallTime())) * 1000;
}

bool Analytics::enableAnlytics(int32_t workType, const std::optional<std::string>& uin,
                               const std::optional<std::string>& gatewayIP) {
  std::lock_guard lock(mutex_);
  status_ = 1;
  startTime_ = nowMilliseconds();
  // Starting resumeTime_ at the start time lets the first appEnterBackground count active time
  // from enabling.
  resumeTime_ = startTime_.load();
  analyticsEnabled_ = true;
  workType_ = workType;
  auto model = AnaModel::getDefualtAnaModel();
  // An absent or empty uin falls back to "10000", and an absent or empty gateway to "unknown".
  model->setXua(uin && !uin->empty() ? *uin : std::string("10000"));
  model->setGatewayIP(gatewayIP && !gatewayIP->empty() ? *gatewayIP : std::string("unknown"));
  std::weak_ptr<Analytics> weak = weak_from_this();
  // Only a weak pointer is captured, so the setup is skipped if no owner remains when the task
  // runs. The method reports true before that setup has happened.
  AnaBackgroundWork::async([weak] {
    if (auto self = weak.lock()) self->initLocalService();
  });
  return true;
}

bool Analytics::initLocalService() {
  try {
    int32_t type = workType_;
    // Work type 1 enables every module at once and sets status 2, registering nothing else.
    if (type == 1) {
      for (const auto& module : anaModules()) module->checkAndEnable();
      status_ = 2;
      return true;
    }
    // Types other than 0 and 1 end with status 4 and no setup; only type 0 goes on.
    if (type != 0) {
      status_ = 4;
      return true;
    }
    registObserver();
    AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<AnaLocalStrategy>(
        AnaLocalStrategy::kPersistType);
    auto& protocols = AnaProtocolDataRegister::sharedInstance();
    // Reply bodies for commands 300, 305 and 304. A repeated setup finds them registered, and the
    // first registration stays.
    protocols.registResponseObjectType<AnaLocalStrategy>(300);
    protocols.registResponseObjectType<NSMixPackage>(305);
    protocols.registResponseObjectType<NSMixPackage>(304);
    AnaStrategyProcessFactory::sharedInstance().registProcesser(AnaCommonStrategyProcesser::sharedInstance());
    AnaLocalDataRecordInterface::sharedInstance()->setPersistListener(AnaMixDataUploader::sharedInstance());
    // A crash of the last run left a raw report: it becomes a crash record before anything asks.
    CrashReporter::sharedInstance()->collectPendingReport();

    bool stored = fetchCommonStrategyFormDB();
    int32_t delay = serverSyncDelay_;
    // Queries the server at once when no strategy is stored, the last run crashed or
    // serverSyncDelay_ is below 1. Otherwise it waits that many seconds on the main queue; a delay
    // of 30 with a stored strategy waits 30 s.
    if (!stored || CrashReporter::sharedInstance()->isLastCloseByCrash() || delay < 1) {
      AnalyticsStrategyQueryHandler::sharedInstance()->startStrategyQuery();
    } else {
      platform::DispatchQueue::main()->after(
          platform::seconds(delay), [] { AnalyticsStrategyQueryHandler::sharedInstance()->startStrategyQuery(); });
    }
    platform::DispatchQueue::main()->async(
        [] { AnalyticsStrategyQueryHandler::sharedInstance()->startRefreshStrategyTask(); });
    if (sdkMonitorEnabled_) AnaNetFlowRecorder::sharedInstance()->enable(true);
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("ERROR: got enableAnalytics c++ exception {}", e.what());
  }
  return true;
}

std::shared_ptr<AnalyticsModule> Analytics::getModuleByKey(int32_t key) const {
  // Searches a copy of the list, skipping null entries; the first module with the key wins.
  for (const auto& module : anaModules())
    if (module && module->moduleKey() == key) return module;
  return nullptr;
}

std::shared_ptr<AnaLocalStrategy> Analytics::getCurrDBStrategy() {
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  std::optional<AnalyticsError> error;
  // Reads at most 10 stored strategies; a read error or no result gives null.
  auto objects = handler->getObjectsWithCountOfType(AnaLocalStrategy::kPersistType, 10, &error);
  if (error || !objects) return nullptr;
  // More than one record is treated as invalid: all are deleted and null is returned. A delete
  // failure is logged only when the handler also reports an error.
  if (objects->size() > 1) {
    TWYN_LOG_ERROR("ERROR: got more than one CommonStrategy record, now clean all");
    std::optional<AnalyticsError> deleteError;
    if (!handler->deleteObjects(*objects, &deleteError) && deleteError) {
      TWYN_LOG_ERROR("ERROR: delete CommonStrategy failed {}", deleteError->description);
    }
    return nullptr;
  }
  // A record that is not an AnaLocalStrategy also gives null.
  if (objects->size() == 1) return std::dynamic_pointer_cast<AnaLocalStrategy>(objects->front());
  return nullptr;
}

bool Analytics::fetchCommonStrategyFormDB() {
  auto stored = getCurrDBStrategy();
  if (!stored) return false;
  stored->checkSafe();
  setLocalStrategy(stored);
  // With this flag, modules are enabled on the stored strategy before the server's arrives. Status
  // becomes 2 either way.
  if (enableBeforeServerStrategy_) {
    for (const auto& module : anaModules()) module->checkAndEnable();
  }
  status_ = 2;
  return true;
}

void Analytics::registObserver() {
  auto& center = platform::NotificationCenter::defaultCenter();
  std::weak_ptr<Analytics> weak = weak_from_this();
  // Each callback holds a weak pointer, so it reaches the object only while something else still
  // owns it.
  auto resumed =
      center.addObserverForName(kDidBecomeActiveNotification, platform::Value(), [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->appResumed();
      });
  auto background = center.addObserverForName(kDidEnterBackgroundNotification, platform::Value(),
                                              [weak](const platform::Notification&) {
                                                if (auto self = weak.lock()) self->appEnterBackground();
                                              });
  auto terminate =
      center.addObserverForName(kWillTerminateNotification, platform::Value(), [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->appExit();
      });
  std::lock_guard lock(mutex_);
  // Cleared first, so after a second call observers_ holds only the latest three tokens.
  observers_.clear();
  observers_.push_back(std::move(resumed));
  observers_.push_back(std::move(background));
  observers_.push_back(std::move(terminate));
}

void Analytics::appResumed() {
  int64_t now = nowMilliseconds();
  resumeTime_ = now;
  auto model = AnaModel::getDefualtAnaModel();
  model->setLastRecordTime(now);
  int64_t background = backGroundTime_;
  // Adds time spent in background: with backGroundTime_ 5000 and now 8000 it adds 3000 ms. Nothing
  // is added before the first background, while the field is still 0, or when the clock went back.
  if (background > 0 && now - background > 0) model->addAppUseTime(now - background);
  CrashReporter::sharedInstance()->refreshCrashFacts();
}

void Analytics::appEnterBackground() {
  int64_t now = nowMilliseconds();
  backGroundTime_ = now;
  auto model = AnaModel::getDefualtAnaModel();
  model->setLastRecordTime(now);
  int64_t resumed = resumeTime_;
  // Active time since the last resume, or since enabling before any resume.
  if (resumed > 0 && now - resumed > 0) model->addAppAvaTime(now - resumed);
  CrashReporter::sharedInstance()->refreshCrashFacts();
  // The flush and close run on the background queue. The database is closed only when
  // AnaBundleUtil::isDocPathInSys accepts its path.
  AnaBackgroundWork::async([] {
    AnaLocalDataRecordInterface::sharedInstance()->flushObjectsToDB();
    auto handler = AnaSqlitePersistHandler::getDefaultHandlerWithOutInitDB();
    if (AnaBundleUtil::isDocPathInSys(handler->getDBPath())) handler->closeDB();
  });
}

void Analytics::appExit() {
  // Runs on the notifying thread, unlike appEnterBackground, so records are written before the
  // handler returns.
  AnaLocalDataRecordInterface::sharedInstance()->flushObjectsToDB();
}

void Analytics::cleanAnalytics() {
  // Only the status and the strategy query are reset; modules, observers and the strategy stay.
  status_ = 0;
  AnalyticsStrategyQueryHandler::sharedInstance()->cleanStrategyQuery();
}

bool Analytics::hasModuleList() const {
  std::lock_guard lock(mutex_);
  return modulesCreated_;
}

void Analytics::createModuleList() {
  std::lock_guard lock(mutex_);
  // Only sets the flag; addModule sets it too.
  modulesCreated_ = true;
}

std::vector<std::shared_ptr<AnalyticsModule>> Analytics::anaModules() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the loops below call modules without holding mutex_.
  return anaModules_;
}

void Analytics::addModule(const std::shared_ptr<AnalyticsModule>& module) {
  // A null module is ignored and leaves the flag unchanged.
  if (!module) return;
  std::lock_guard lock(mutex_);
  modulesCreated_ = true;
  anaModules_.push_back(module);
}

void Analytics::checkAndEnableModules() {
  for (const auto& module : anaModules()) module->checkAndEnable();
}

void Analytics::uploadModulesHistoryData() {
  for (const auto& module : anaModules()) module->uploadModuleHistoryData();
}

std::shared_ptr<AnaLocalStrategy> Analytics::localStrategy() const {
  std::lock_guard lock(mutex_);
  return localStrategy_;
}

void Analytics::setLocalStrategy(std::shared_ptr<AnaLocalStrategy> strategy) {
  std::lock_guard lock(mutex_);
  localStrategy_ = std::move(strategy);
}

std::shared_ptr<AnaUploadConformer> Analytics::uploadConfirmer() const {
  std::lock_guard lock(mutex_);
  return uploadConfirmer_;
}

void Analytics::setUploadConfirmer(std::shared_ptr<AnaUploadConformer> confirmer) {
  std::lock_guard lock(mutex_);
  uploadConfirmer_ = std::move(confirmer);
}

std::optional<std::string> Analytics::testServerUrl() const {
  std::lock_guard lock(mutex_);
  return testServerUrl_;
}

void Analytics::setTestServerUrl(std::optional<std::string> url) {
  std::lock_guard lock(mutex_);
  testServerUrl_ = std::move(url);
}
