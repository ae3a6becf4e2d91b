/*
 * Runs the common strategy query. startStrategyQuery builds a command-200 request from the app
 * model and queues it for the chosen address, and the handler queue delivers the outcome to
 * finishWithResponse or failWithResponse. A good reply sets status 3, takes the strategy into use,
 * records the gateway and server time offset, then refreshes crash facts and enables modules
 * before uploading their history; failures set status 4. A repeating timer held under timerMutex_
 * reissues the query, and processStrategy and processMixStrategy route replies 300 and 305 to
 * processors.
 */
#include "crashreport/strategy/AnalyticsStrategyQueryHandler.h"

#include <cmath>

#include "crashreport/core/Analytics.h"
#include "crashreport/crash/CrashReporter.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/network/AnaNetWorkHandlerQueue.h"
#include "crashreport/strategy/AnaCommonStrategyProcesser.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/strategy/AnaStrategyProcessFactory.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"

namespace {
std::mutex gAnalyticsStrategyQueryHandlerInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<AnalyticsStrategyQueryHandler>> gAnalyticsStrategyQueryHandlerInstanceHolder;
// The reference is bound once to the holder's pointer; the holder is never destroyed.
constinit std::shared_ptr<AnalyticsStrategyQueryHandler>& gAnalyticsStrategyQueryHandlerInstance = *gAnalyticsStrategyQueryHandlerInstanceHolder;
}  // namespace

std::shared_ptr<AnalyticsStrategyQueryHandler> AnalyticsStrategyQueryHandler::sharedInstance() {
  std::lock_guard lock(gAnalyticsStrategyQueryHandlerInstanceMutex);
  if (!gAnalyticsStrategyQueryHandlerInstance) {
    gAnalyticsStrategyQueryHandlerInstance = std::make_shared<AnalyticsStrategyQueryHandler>();
    // Registration happens only when an instance is created, which after resetForTesting means
    // again on the next call.
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnalyticsStrategyQueryHandler>(kHandlerKey);
  }
  return gAnalyticsStrategyQueryHandlerInstance;
}

void AnalyticsStrategyQueryHandler::resetForTesting() {
  std::shared_ptr<AnalyticsStrategyQueryHandler> old;
  {
    std::lock_guard lock(gAnalyticsStrategyQueryHandlerInstanceMutex);
    // The instance is swapped out under the lock and its timer cleaned outside it, so timerMutex_
    // is never taken while the instance mutex is held.
    old.swap(gAnalyticsStrategyQueryHandlerInstance);
  }
  if (old) old->cleanStrategyQuery();
}

void AnalyticsStrategyQueryHandler::startStrategyQuery() {
  auto model = AnaModel::getDefualtAnaModel();
  auto request =
      NSRequestPackage::initWithData(model->appId().value_or(""), model->appVersion().value_or(""),
                                     model->sdkId().value_or(""), model->sdkVersion().value_or(""), 200, nullptr);
  if (auto v = model->hardwareOs()) request->hardwareOs = *v;
  if (auto v = model->xua()) request->xua = *v;
  if (auto v = model->appVerbuild()) request->appVerBuild = *v;
  auto core = Analytics::getDefualtAnalytics();
  std::string url = AnalyticsSettings::defaultUploadURL();
  // Address priority is the test server URL, then the live strategy's url, then the default.
  if (auto test = core->testServerUrl()) {
    url = *test;
  } else if (auto live = core->localStrategy(); live && live->url()) {
    url = *live->url();
  }
  auto order = AnaRequestDataPackage::initWithRequestPackage(request, 2, kHandlerKey, url);
  // Queued with needRetry set.
  order->needRetry = true;
  AnaNetWorkHandlerQueue::sharedInstance().addRequest(order);
}

double AnalyticsStrategyQueryHandler::refreshPeriod(int32_t queryInterval) {
  double period = static_cast<double>(queryInterval) * 3600.0;
  // For example, 6 hours gives 21600 s, 24 gives 86400, and 1 gives 3600; 0 or any negative value
  // falls below 3600 and gives 21600.
  return period < 3600.0 ? 21600.0 : period;
}

void AnalyticsStrategyQueryHandler::startRefreshStrategyTask() {
  // The old timer is cancelled first so only one repeating timer exists. With no live strategy the
  // interval is 0, which gives 6 hours.
  cleanStrategyQuery();
  auto live = Analytics::getDefualtAnalytics()->localStrategy();
  double period = refreshPeriod(live ? live->queryInterval() : 0);
  auto timer = platform::Timer::scheduledSeconds(
      period, true, [] { AnalyticsStrategyQueryHandler::sharedInstance()->startStrategyQuery(); });
  std::lock_guard lock(timerMutex_);
  refreshTimer_ = timer;
}

void AnalyticsStrategyQueryHandler::cleanStrategyQuery() {
  std::lock_guard lock(timerMutex_);
  if (refreshTimer_ && refreshTimer_->isValid()) refreshTimer_->invalidate();
  // The pointer is released whether or not the timer was still valid.
  refreshTimer_.reset();
}

std::shared_ptr<platform::Timer> AnalyticsStrategyQueryHandler::refreshTimer() const {
  std::lock_guard lock(timerMutex_);
  return refreshTimer_;
}

void AnalyticsStrategyQueryHandler::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  auto core = Analytics::getDefualtAnalytics();
  if (!response) {
    TWYN_LOG_ERROR("ERROR: AnalyticsStrategyQueryHandler failed with nil rsponse");
    // A null reply counts as failure (status 4). A non-zero result only logs and returns, leaving
    // status and strategy unchanged.
    core->setStatus(4);
    return;
  }
  if (response->result != 0) {
    TWYN_LOG_ERROR("ERROR: AnalyticsStrategyQueryHandler failed with  error result code {} ",
                   std::string(1, static_cast<char>(response->result)));
    return;
  }
  core->setStatus(3);
  processStrategy(response);
  auto model = AnaModel::getDefualtAnaModel();
  if (!response->gateWayIp.empty()) model->setGatewayIP(response->gateWayIp);
  if (response->serverTime != 0) {
    // serverTime is in milliseconds and is divided as an integer before the conversion, so 5000123
    // becomes 5000; the wall time is subtracted and the result truncated to int64.
    double serverSeconds = static_cast<double>(response->serverTime / 1000);
    model->setServerTimeDelta(static_cast<int64_t>(serverSeconds - platform::Clock::wallTime()));
  }
  CrashReporter::sharedInstance()->refreshCrashFacts();
  // Modules are checked and enabled before their history upload, so the upload covers the modules
  // the new strategy enables.
  core->checkAndEnableModules();
  core->uploadModulesHistoryData();
}

void AnalyticsStrategyQueryHandler::failWithResponse(const std::optional<AnalyticsError>& error) {
  if (error) {
    TWYN_LOG_ERROR("ERROR: AnalyticsStrategyQueryHandler failed with eror {}", error->description);
  } else {
    TWYN_LOG_ERROR("ERROR: AnalyticsStrategyQueryHandler failed with unkown eror");
  }
  Analytics::getDefualtAnalytics()->setStatus(4);
}

bool AnalyticsStrategyQueryHandler::processStrategy(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) return false;
  // A 305 reply whose buffer is not an NSMixPackage falls through to the 300 check. Any non-null
  // reply returns true, even if nothing was processed.
  if (response->cmd == 305) {
    if (auto package = std::dynamic_pointer_cast<NSMixPackage>(response->sBuffer)) {
      processMixStrategy(package);
      return true;
    }
  }
  // Only a 300 reply carrying an AnaLocalStrategy reaches the common processor.
  if (response->cmd == 300 && std::dynamic_pointer_cast<AnaLocalStrategy>(response->sBuffer)) {
    AnaCommonStrategyProcesser::sharedInstance()->processStrategy(response->sBuffer);
  }
  return true;
}

bool AnalyticsStrategyQueryHandler::processMixStrategy(const std::shared_ptr<NSMixPackage>& package) {
  if (!package) return false;
  auto map = package->mixMap();
  if (map.empty()) return false;
  // Each element goes to the processor registered for its key; a key with none is logged and
  // skipped. The result is true for any non-empty map.
  for (const auto& [key, element] : map) {
    auto processer = AnaStrategyProcessFactory::sharedInstance().getProcesserForKey(key);
    if (!processer) {
      TWYN_LOG_ERROR("ERROR: error got strategyProcesser");
      continue;
    }
    processer->processStrategy(element);
  }
  return true;
}
