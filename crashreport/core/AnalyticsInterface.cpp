/*
 * Turns the app-facing static calls into work on the SDK singletons: the core, the data model, the
 * crash module and reporter, the traffic recorder, the mixed uploader and the SQLite store.
 * Enabling checks the core, makes sure a module list with the crash module exists, and hands the
 * work type (0 networked, 1 without network) to the core, which later calls check. Identity
 * setters write into the shared model. Some replace absent or empty input with a default string,
 * others ignore it. Calls of modules the SDK lacks only log. resetForTesting tears everything down
 * in a fixed order.
 */
#include "crashreport/core/AnalyticsInterface.h"

#include "crashreport/core/AnaBackgroundWork.h"
#include "crashreport/core/AnaProtocolDataRegister.h"
#include "crashreport/core/Analytics.h"
#include "crashreport/core/AnalyticsOperationCenter.h"
#include "crashreport/crash/AnaCrashRawReport.h"
#include "crashreport/crash/AnalyticsCrashModule.h"
#include "crashreport/crash/CrashHandler.h"
#include "crashreport/crash/CrashReportData.h"
#include "crashreport/crash/CrashReporter.h"
#include "crashreport/mix/AnaMixDataUploader.h"
#include "crashreport/mix/AnaMixStrategyQueryHandler.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/network/AnaNetFlowRecorder.h"
#include "crashreport/network/AnaNetWorkHandlerQueue.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/persist/AnalyticsPersistObjectRegister.h"
#include "crashreport/protocol/AnaUvoWrapHelper.h"
#include "crashreport/record/AnaLocalDataRecordInterface.h"
#include "crashreport/strategy/AnaCrashStrategyHandler.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/strategy/AnaModuleStrategy.h"
#include "crashreport/strategy/AnaStrategyProcessFactory.h"
#include "crashreport/strategy/AnalyticsStrategyQueryHandler.h"
#include "crashreport/userinfo/AnaUserInfoUploadHandler.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Log.h"

namespace {

// An absent value and an empty string are both treated as not given.
bool present(const AnalyticsInterface::Text& text) {
  return text && !text->empty();
}
// Example: setUserId(std::nullopt) and setUserId("") both store "10000"; setUserId("42") stores
// "42".
std::string orDefault(const AnalyticsInterface::Text& text, const char* fallback) {
  return present(text) ? *text : std::string(fallback);
}

// Returns false without touching modules or strategy when the core is already enabled. The crash
// module is added and switched on by the user only when the list holds no modules, so a module
// already added keeps the list as it is. In the no-network mode the module strategy is added to
// the local strategy before the core starts, so it is present when the stored strategy is
// processed.
bool enable(int32_t workType, const AnalyticsInterface::Text& userId, const AnalyticsInterface::Text& gatewayIP) {
  auto core = Analytics::getDefualtAnalytics();
  if (core->analyticsEnabled()) return false;
  if (!core->hasModuleList()) core->createModuleList();
  if (core->anaModules().empty()) {
    auto module = AnalyticsCrashModule::sharedInstance();
    module->setUserEnabled(true);
    core->addModule(module);
  }
  if (workType == 1) {
    core->localStrategy()->addModuleStrategy(std::make_shared<AnaModuleStrategy>(3, false, std::nullopt));
  }
  return core->enableAnlytics(workType, userId, gatewayIP);
}

// Shared by the unsupported operations: one error line, then false.
bool notSupported(const char* text) {
  TWYN_LOG_ERROR("{}", text);
  return false;
}

}  // namespace

bool AnalyticsInterface::enableAnalytics(const Text& userId, const Text& gatewayIP) {
  return enable(0, userId, gatewayIP);
}

bool AnalyticsInterface::enableAnalyticsWithoutNetwork(const Text& userId, const Text& gatewayIP) {
  return enable(1, userId, gatewayIP);
}

int32_t AnalyticsInterface::getSDKStatus() {
  return Analytics::getDefualtAnalytics()->status();
}

// True only when the user setting actually changed. False both before enabling and when the
// requested state equals the current one, e.g. enableCrashReport(true) twice returns true then
// false. checkAndEnable then applies the change to the module.
bool AnalyticsInterface::enableCrashReport(bool on) {
  if (!Analytics::getDefualtAnalytics()->analyticsEnabled()) {
    TWYN_LOG_ERROR("ERROR: Analytics not opened, enable it first by calling [AnalyticsInterface enableAnalytics].");
    return false;
  }
  auto module = AnalyticsCrashModule::sharedInstance();
  if (module->userEnabled() == on) return false;
  module->setUserEnabled(on);
  module->checkAndEnable();
  return true;
}

// Negative values are ignored: setSynchServerTimerDelay(-5) leaves the previous delay in place.
void AnalyticsInterface::setSynchServerTimerDelay(int32_t seconds) {
  if (seconds >= 0) Analytics::getDefualtAnalytics()->setServerSyncDelay(seconds);
}

// setUserId and setGUID are the only setters here that also refresh the crash reporter's facts, so
// a crash report written afterwards carries the new value.
void AnalyticsInterface::setUserId(const Text& userId) {
  AnaModel::getDefualtAnaModel()->setXua(orDefault(userId, "10000"));
  CrashReporter::sharedInstance()->refreshCrashFacts();
}
// setAppKey and setBundleId both write the model's app id; whichever is called last wins.
void AnalyticsInterface::setAppKey(const Text& key) {
  AnaModel::getDefualtAnaModel()->setAppId(orDefault(key, "unknown"));
}
void AnalyticsInterface::setGUID(const Text& guid) {
  AnaModel::getDefualtAnaModel()->setGuid(orDefault(guid, "unknown"));
  CrashReporter::sharedInstance()->refreshCrashFacts();
}
// Writes the model's reserved field, not its app id. Absent or empty input leaves the field
// unchanged instead of storing a default.
void AnalyticsInterface::setAppId(const Text& appId) {
  if (present(appId)) AnaModel::getDefualtAnaModel()->setReserved(*appId);
}
void AnalyticsInterface::setGameCPAppId(const Text& appId) {
  AnaModel::getDefualtAnaModel()->setGameAppid(orDefault(appId, "unknown"));
}
void AnalyticsInterface::setUserDefinedId(const Text& id) {
  AnaModel::getDefualtAnaModel()->setUserDefinedId(orDefault(id, "unknown"));
}
void AnalyticsInterface::setLIMEI(const Text& limei) {
  AnaModel::getDefualtAnaModel()->setLimei(orDefault(limei, "unknown"));
}
void AnalyticsInterface::setChannelId(const Text& channel) {
  AnaModel::getDefualtAnaModel()->setChannel_id(orDefault(channel, "unknown"));
}
void AnalyticsInterface::setContact(const Text& contact) {
  if (present(contact)) AnaModel::getDefualtAnaModel()->setContact(*contact);
}
// A present bundle id overwrites the app id as well as the bundle id.
void AnalyticsInterface::setBundleId(const Text& bundleId) {
  if (!present(bundleId)) return;
  auto model = AnaModel::getDefualtAnaModel();
  model->setAppId(*bundleId);
  model->setBundleId(*bundleId);
}
void AnalyticsInterface::setBundleVersion(const Text& version) {
  if (present(version)) AnaModel::getDefualtAnaModel()->setAppVersion(*version);
}
void AnalyticsInterface::setGatewayIp(const Text& gateway) {
  if (present(gateway)) AnaModel::getDefualtAnaModel()->setGatewayIP(*gateway);
}

bool AnalyticsInterface::setDBPath(const Text& directory) {
  return AnaSqlitePersistHandler::getDefaultHandlerWithOutInitDB()->setDBPathStr(directory);
}

bool AnalyticsInterface::setDBPathAndReBuild(const Text& directory, AnaErrorOut error) {
  return AnaSqlitePersistHandler::getDefaultHandlerWithOutInitDB()->resetDBWithNewPath(directory, error);
}

bool AnalyticsInterface::enableNetFlowRecord(bool on) {
  Analytics::getDefualtAnalytics()->setSdkMonitorEnabled(on);
  return true;
}

// Each traffic query loads the recorder's data before reading the counter.
int32_t AnalyticsInterface::getCurrentMonthTotalNetFlow() {
  auto recorder = AnaNetFlowRecorder::sharedInstance();
  recorder->loadData();
  return recorder->totalFlow();
}

int32_t AnalyticsInterface::getToDayUsedNetFlow() {
  auto recorder = AnaNetFlowRecorder::sharedInstance();
  recorder->loadData();
  return recorder->toDayFlow();
}

// Clears the recorder's in-memory counts and its persisted copy; always reports true.
bool AnalyticsInterface::cleanNetFlowData() {
  auto recorder = AnaNetFlowRecorder::sharedInstance();
  recorder->loadData();
  recorder->clean();
  recorder->cleanPersistData();
  return true;
}

bool AnalyticsInterface::setDayMaxUpFlow(int32_t bytes) {
  AnaNetFlowRecorder::sharedInstance()->setMaxDayFlow(bytes);
  return true;
}

bool AnalyticsInterface::enableModuleFunctionBeforeSeverStrategy(bool on) {
  Analytics::getDefualtAnalytics()->setEnableBeforeServerStrategy(on);
  return true;
}

// Only in the no-network mode. Values outside the ranges are dropped silently: dbMaxSize 50 keeps
// the old size and maxPkgSize 150 keeps the old package size. The strategy is still written to the
// store either way. False then means either the wrong mode or a failed store update, which is
// logged with the error's description when one was given.
bool AnalyticsInterface::setStrategyForMaxPkgSize(int32_t maxPkgSize, int32_t dbMaxSize) {
  auto core = Analytics::getDefualtAnalytics();
  if (core->workType() != 1) return false;
  auto strategy = core->localStrategy();
  if (dbMaxSize >= 100 && dbMaxSize <= 200) strategy->setDbMaxSize(dbMaxSize);
  if (maxPkgSize >= 20 && maxPkgSize <= 100) AnaMixDataUploader::sharedInstance()->setMaxPkgSize(maxPkgSize);
  std::optional<AnalyticsError> error;
  if (!AnaSqlitePersistHandler::getDefaultHandler()->updateObject(strategy, &error)) {
    TWYN_LOG_ERROR("ERROR: update local strategy meet error {}", error ? error->description : std::string());
    return false;
  }
  return true;
}

// Accepted only in the networked mode (work type 0); before enabling the type is -1 and this
// returns false.
bool AnalyticsInterface::registAnaUploadConfirmer(std::shared_ptr<AnaUploadConformer> confirmer) {
  auto core = Analytics::getDefualtAnalytics();
  if (core->workType() != 0) return false;
  core->setUploadConfirmer(std::move(confirmer));
  return true;
}

// These three mixed-mode accessors answer null or false unless the no-network mode (work type 1)
// is active.
std::shared_ptr<AnaMixDataUploader> AnalyticsInterface::getMixDataUploader() {
  if (Analytics::getDefualtAnalytics()->workType() != 1) return nullptr;
  return AnaMixDataUploader::sharedInstance();
}

std::shared_ptr<CrashReporter> AnalyticsInterface::getCrashDataUploader() {
  if (Analytics::getDefualtAnalytics()->workType() != 1) return nullptr;
  return CrashReporter::sharedInstance();
}

bool AnalyticsInterface::registMixDataUploadNotifier(std::weak_ptr<AnaMixSizeListener> listener) {
  if (Analytics::getDefualtAnalytics()->workType() != 1) return false;
  AnaMixDataUploader::sharedInstance()->setMaxSizeDataListener(std::move(listener));
  return true;
}

// Stores the URL as given, absent or empty included, and always reports true.
bool AnalyticsInterface::setAnalyticsServer(const Text& url) {
  Analytics::getDefualtAnalytics()->setTestServerUrl(url);
  return true;
}

bool AnalyticsInterface::setCleanBeforeMixUpload(bool clean) {
  AnaMixDataUploader::sharedInstance()->setCleanFirst(clean);
  return true;
}

bool AnalyticsInterface::enableSpeedTrack(bool) {
  return notSupported("ERROR: speed track not enabled");
}
bool AnalyticsInterface::testSpeedIp(const platform::Value&) {
  return notSupported("ERROR: speed track not enabled");
}
bool AnalyticsInterface::testSpeedDomain(const platform::Value&) {
  return notSupported("ERROR: speed track not enabled");
}
bool AnalyticsInterface::testSpeedHost(const platform::Value&) {
  return notSupported("ERROR: speed track not enabled");
}
bool AnalyticsInterface::enableEventRecord(bool) {
  return notSupported("ERROR: event record module not supportted");
}
bool AnalyticsInterface::onUserAction(const Text&, bool, int64_t, int64_t, const platform::Value&) {
  return notSupported("ERROR: event record module not supporttedd");
}
bool AnalyticsInterface::onDirectUserAction(const Text&, bool, int64_t, int64_t, const platform::Value&) {
  return notSupported("ERROR: event record module not supportted");
}
bool AnalyticsInterface::onMergeUserAction(const Text&, bool, int64_t, int64_t, const platform::Value&) {
  return notSupported("ERROR: event record module not supportted");
}
bool AnalyticsInterface::onMergeRealTimeUserAction(const Text&, bool, int64_t, int64_t, const platform::Value&) {
  return notSupported("ERROR: event record module not supportted");
}
bool AnalyticsInterface::setRealTimeEventUploaMaxCount(int32_t) {
  return notSupported("ERROR: event record module not supportted");
}
bool AnalyticsInterface::setRealTimeEventUploadDuration(int32_t) {
  return notSupported("ERROR: event record module not supportted");
}
void AnalyticsInterface::setUserRealEventDurationSecond(int32_t) {
  notSupported("ERROR: event record module not supportted");
}
bool AnalyticsInterface::getRealTimeEventDataUploader() {
  return notSupported("ERROR: event record not enabled");
}
bool AnalyticsInterface::registRealTimeEventDataUploadNotifier() {
  return notSupported("ERROR: event record not enabled");
}
// Unlike the other unsupported calls it returns false without logging.
bool AnalyticsInterface::setDayMaxSpeedTrackCount(int32_t) {
  return false;
}

// Stops new crash capture first, then resets the queues and operation center. It waits for
// background work again before the handlers, modules, core, store and model are forgotten. The
// core is reset after the crash module, and the store after the core.
void AnalyticsInterface::resetForTesting() {
  AnaBackgroundWork::waitForIdle();
  // The signal actions and exception hook of before come back.
  CrashReporter::sharedInstance()->disableCapture();
  AnaCrashRawReport::resetForTesting();
  CrashReportData::resetForTesting();
  AnaNetWorkHandlerQueue::resetForTesting();
  AnalyticsOperationCenter::resetForTesting();
  AnaBackgroundWork::waitForIdle();
  AnalyticsStrategyQueryHandler::resetForTesting();
  AnaCrashStrategyHandler::resetForTesting();
  AnaUserInfoUploadHandler::resetForTesting();
  AnaMixStrategyQueryHandler::resetForTesting();
  AnaMixDataUploader::resetForTesting();
  AnaLocalDataRecordInterface::resetForTesting();
  AnaNetFlowRecorder::resetForTesting();
  CrashReporter::resetForTesting();
  CrashHandler::resetForTesting();
  AnalyticsCrashModule::resetForTesting();
  Analytics::resetForTesting();
  AnaSqlitePersistHandler::resetForTesting();
  AnaStrategyProcessFactory::resetForTesting();
  AnaProtocolDataRegister::resetForTesting();
  AnalyticsPersistObjectRegister::resetForTesting();
  AnaModel::resetForTesting();
  AnaUvoWrapHelper::resetRequestCounterForTesting();
  AnalyticsSettings::resetForTesting();
}
