/*
 * The crash module of the analytics core. checkAndEnable follows the analytics switch, the user
 * switch and the local strategy to turn the reporter's capture on or off, loading the stored crash
 * strategy before capture starts. uploadModuleHistoryData starts the user-info upload. It then
 * either uploads stored crashes or, when none are pending, asks for the crash strategy if
 * needStrategy says so. Mutable state sits behind one recursive mutex, while the shared instance
 * is made lazily under a separate global mutex.
 */
#include "crashreport/crash/AnalyticsCrashModule.h"

#include "crashreport/core/AnaProtocolDataRegister.h"
#include "crashreport/core/Analytics.h"
#include "crashreport/crash/CrashHandler.h"
#include "crashreport/crash/CrashReporter.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/persist/AnalyticsPersistObjectRegister.h"
#include "crashreport/strategy/AnaCrashStrategy.h"
#include "crashreport/strategy/AnaCrashStrategyHandler.h"
#include "crashreport/strategy/AnaCrashStrategyProcesser.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/strategy/AnaStrategyProcessFactory.h"
#include "crashreport/userinfo/AnaUserInfoUploadHandler.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex gAnalyticsCrashModuleInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<AnalyticsCrashModule>> gAnalyticsCrashModuleInstanceHolder;
// A reference into the never-destroyed holder, so the shared pointer outlives static destruction.
constinit std::shared_ptr<AnalyticsCrashModule>& gAnalyticsCrashModuleInstance = *gAnalyticsCrashModuleInstanceHolder;
}  // namespace

std::shared_ptr<AnalyticsCrashModule> AnalyticsCrashModule::sharedInstance() {
  std::lock_guard lock(gAnalyticsCrashModuleInstanceMutex);
  // Created on first call; after resetForTesting the next call builds a fresh module, which runs
  // the registrations again.
  if (!gAnalyticsCrashModuleInstance) gAnalyticsCrashModuleInstance = std::make_shared<AnalyticsCrashModule>();
  return gAnalyticsCrashModuleInstance;
}

void AnalyticsCrashModule::resetForTesting() {
  std::lock_guard lock(gAnalyticsCrashModuleInstanceMutex);
  gAnalyticsCrashModuleInstance.reset();
}

AnalyticsCrashModule::AnalyticsCrashModule() : uploadUrl_(AnalyticsSettings::defaultUploadURL()) {
  // Replies of type 302 decode as crash strategies and stored objects of kPersistType rebuild as
  // them; the processor is registered with the strategy process factory.
  AnaProtocolDataRegister::sharedInstance().registResponseObjectType<AnaCrashStrategy>(302);
  AnalyticsPersistObjectRegister::sharedInstance().registPersisteObjectType<AnaCrashStrategy>(
      AnaCrashStrategy::kPersistType);
  AnaStrategyProcessFactory::sharedInstance().registProcesser(AnaCrashStrategyProcesser::sharedInstance());
}

bool AnalyticsCrashModule::isEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

bool AnalyticsCrashModule::checkAndEnable() {
  auto core = Analytics::getDefualtAnalytics();
  auto live = core->localStrategy();
  bool enable;
  {
    std::lock_guard lock(mutex_);
    // Capture is wanted only when analytics is on, the user switch is on, a local strategy exists
    // and it enables key 3; a missing local strategy turns capture off.
    bool wanted = core->analyticsEnabled() && userEnabled_ && live && live->isModuleEnabled(kModuleKey);
    // Returns false when nothing changes, so capture is not reinstalled on every call.
    if (enabled_ == wanted) return false;
    enabled_ = wanted;
    enable = wanted;
  }
  // The capture is switched outside the module's lock: the reporter takes its own lock and asks
  // the module for its strategy.
  if (!enable) {
    CrashReporter::sharedInstance()->disableCapture();
    return true;
  }
  // The stored strategy is loaded before install because the reporter asks the module for it while
  // installing.
  fetchCrashStrategyFormDB();
  CrashReporter::sharedInstance()->install(AnaModel::getDefualtAnaModel()->xua());
  // Counters are loaded, or reset on a new app version, once capture is on.
  CrashHandler::sharedInstance()->initStatistics();
  return true;
}

bool AnalyticsCrashModule::needStrategy() {
  auto live = Analytics::getDefualtAnalytics()->localStrategy();
  // Without a local strategy, or without an entry for this module, no query is made.
  if (!live) return false;
  auto entry = live->getStrategyForKey(kModuleKey);
  if (!entry) return false;
  // With no crash strategy held a query is always needed; otherwise only when the entry asks for
  // detail and the local strategy enforces a query.
  if (!strategy()) return true;
  return entry->needDetail && live->enforceQuery();
}

bool AnalyticsCrashModule::queryStrategy() {
  AnaCrashStrategyHandler::sharedInstance()->startStrategyQuery();
  return true;
}

bool AnalyticsCrashModule::uploadModuleHistoryData() {
  if (!isEnabled()) return false;
  AnaUserInfoUploadHandler::sharedInstance()->startUserInfoUpload();
  // Pending crashes take priority: the crash upload runs instead of the strategy query.
  if (CrashHandler::sharedInstance()->expExist()) {
    CrashReporter::sharedInstance()->uploadCrashes(nullptr);
  } else if (needStrategy()) {
    queryStrategy();
  }
  return true;
}

std::shared_ptr<AnaCrashStrategy> AnalyticsCrashModule::getCurrDBStrategy() {
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  std::optional<AnalyticsError> error;
  // Up to 10 stored strategies are fetched only so that duplicates can be detected.
  auto objects = handler->getObjectsWithCountOfType(AnaCrashStrategy::kPersistType, 10, &error);
  if (error || !objects || objects->empty()) return nullptr;
  // More than one stored strategy counts as inconsistent: all are deleted and none is used, so the
  // next needStrategy call asks the server again.
  if (objects->size() > 1) {
    TWYN_LOG_ERROR("ERROR: got more than one CrashStrategy record, now clean all");
    std::optional<AnalyticsError> deleteError;
    if (!handler->deleteObjects(*objects, &deleteError)) {
      TWYN_LOG_ERROR("ERROR: delete CrashStrategy failed {}", deleteError ? deleteError->description : std::string());
    }
    return nullptr;
  }
  return std::dynamic_pointer_cast<AnaCrashStrategy>(objects->front());
}

bool AnalyticsCrashModule::fetchCrashStrategyFormDB() {
  std::lock_guard lock(mutex_);
  // A strategy already in memory is kept rather than replaced by the stored one.
  if (!strategy_) strategy_ = getCurrDBStrategy();
  return true;
}

void AnalyticsCrashModule::setUploadUrl(const std::optional<std::string>& url) {
  std::lock_guard lock(mutex_);
  // nullopt clears the URL that the constructor took from the settings default.
  uploadUrl_ = url;
}

std::optional<std::string> AnalyticsCrashModule::uploadUrl() const {
  std::lock_guard lock(mutex_);
  return uploadUrl_;
}

bool AnalyticsCrashModule::userEnabled() const {
  std::lock_guard lock(mutex_);
  return userEnabled_;
}

void AnalyticsCrashModule::setUserEnabled(bool on) {
  std::lock_guard lock(mutex_);
  userEnabled_ = on;
}

std::shared_ptr<AnaCrashStrategy> AnalyticsCrashModule::strategy() const {
  std::lock_guard lock(mutex_);
  return strategy_;
}

void AnalyticsCrashModule::setStrategy(std::shared_ptr<AnaCrashStrategy> strategy) {
  std::lock_guard lock(mutex_);
  strategy_ = std::move(strategy);
}
