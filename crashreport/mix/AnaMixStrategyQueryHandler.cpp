/*
 * Sends one combined strategy query for a module when every module that query serves is
 * registered. queries_ lists command 204 serving module keys 2 and 1; getMixQueryKey picks the
 * command, and executeQuery sends it with an empty body to the uploader's URL or, failing that,
 * the local strategy's URL. finishWithResponse passes the 301 and 303 elements of a 304 reply to
 * strategy processors, then runs modules keyed 2.
 */
#include "crashreport/mix/AnaMixStrategyQueryHandler.h"

#include <algorithm>

#include "crashreport/core/Analytics.h"
#include "crashreport/mix/AnaMixDataUploader.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/network/AnaNetWorkHandlerQueue.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/strategy/AnaStrategyProcessFactory.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace {
// Guards only the creation and reset of the shared handler, not its module map.
std::mutex gAnaMixStrategyQueryHandlerInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<AnaMixStrategyQueryHandler>> gAnaMixStrategyQueryHandlerInstanceHolder;
constinit std::shared_ptr<AnaMixStrategyQueryHandler>& gAnaMixStrategyQueryHandlerInstance = *gAnaMixStrategyQueryHandlerInstanceHolder;
}  // namespace

// The handler class is registered with the queue only when a new instance is created.
std::shared_ptr<AnaMixStrategyQueryHandler> AnaMixStrategyQueryHandler::sharedInstance() {
  std::lock_guard lock(gAnaMixStrategyQueryHandlerInstanceMutex);
  if (!gAnaMixStrategyQueryHandlerInstance) {
    gAnaMixStrategyQueryHandlerInstance = std::make_shared<AnaMixStrategyQueryHandler>();
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaMixStrategyQueryHandler>(kHandlerKey);
  }
  return gAnaMixStrategyQueryHandlerInstance;
}

void AnaMixStrategyQueryHandler::resetForTesting() {
  std::lock_guard lock(gAnaMixStrategyQueryHandlerInstanceMutex);
  gAnaMixStrategyQueryHandlerInstance.reset();
}

// Modules are keyed by moduleKey; a null module or a second module with the same key is rejected.
bool AnaMixStrategyQueryHandler::registModule(const std::shared_ptr<AnalyticsModule>& module) {
  if (!module) {
    TWYN_LOG_ERROR("ERROR: AnaMixStrategyQueryHandler registModule failed for moudle is nil");
    return false;
  }
  std::lock_guard lock(mutex_);
  if (modules_.count(module->moduleKey())) {
    TWYN_LOG_ERROR("ERROR: already registed moudle with key {}", module->moduleKey());
    return false;
  }
  modules_[module->moduleKey()] = module;
  return true;
}

bool AnaMixStrategyQueryHandler::removeModule(const std::shared_ptr<AnalyticsModule>& module) {
  if (!module) {
    TWYN_LOG_ERROR("ERROR: AnaMixStrategyQueryHandler removeModule failed for moudle is nil");
    return false;
  }
  std::lock_guard lock(mutex_);
  if (!modules_.erase(module->moduleKey())) {
    TWYN_LOG_ERROR("ERROR: already removed moudle with key {}", module->moduleKey());
    return false;
  }
  return true;
}

// Needs at least two registered modules and returns the first listed command that names moduleKey
// and has all its keys registered. For example, with modules 1 and 2 registered, a query for 2
// gives 204. With only 2 registered, or with 2 and 5, it gives -1.
int32_t AnaMixStrategyQueryHandler::getMixQueryKey(int32_t moduleKey) const {
  std::lock_guard lock(mutex_);
  if (modules_.size() <= 1) return -1;
  for (const auto& [command, keys] : queries_) {
    if (std::find(keys.begin(), keys.end(), moduleKey) == keys.end()) continue;
    bool all = std::all_of(keys.begin(), keys.end(), [this](int32_t key) { return modules_.count(key) != 0; });
    if (all) return command;
  }
  return -1;
}

bool AnaMixStrategyQueryHandler::supportMixStrategyQuery(int32_t moduleKey) const {
  return getMixQueryKey(moduleKey) != -1;
}

// With no matching command, it reports true without sending anything. Reading the upload URL
// creates the uploader's shared instance if none exists. If both URLs are absent, the request goes
// out with an empty URL.
bool AnaMixStrategyQueryHandler::executeQuery(int32_t moduleKey) {
  int32_t command = getMixQueryKey(moduleKey);
  if (command == -1) return true;
  auto model = AnaModel::getDefualtAnaModel();
  auto request =
      NSRequestPackage::initWithData(model->appId().value_or(""), model->appVersion().value_or(""),
                                     model->sdkId().value_or(""), model->sdkVersion().value_or(""), command, nullptr);
  if (auto v = model->hardwareOs()) request->hardwareOs = *v;
  if (auto v = model->xua()) request->xua = *v;
  if (auto v = model->appVerbuild()) request->appVerBuild = *v;
  std::string url = AnaMixDataUploader::sharedInstance()->uploadUrl();
  if (url.empty()) {
    if (auto live = Analytics::getDefualtAnalytics()->localStrategy(); live && live->url()) url = *live->url();
  }
  auto order = AnaRequestDataPackage::initWithRequestPackage(request, 2, kHandlerKey, url);
  order->needRetry = true;
  AnaNetWorkHandlerQueue::sharedInstance().addRequest(order);
  return true;
}

// A null reply or a nonzero result is only logged. Every successful reply, whatever its command,
// still runs the modules keyed 2.
void AnaMixStrategyQueryHandler::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) {
    TWYN_LOG_ERROR("ERROR: AnaMixStrategyQueryHandler failed with nil rsponse");
    return;
  }
  if (response->result != 0) {
    TWYN_LOG_ERROR("ERROR: AnaMixStrategyQueryHandler failed with  error result code {} ",
                   std::string(1, static_cast<char>(response->result)));
    return;
  }
  if (response->cmd == 304) {
    if (auto package = std::dynamic_pointer_cast<NSMixPackage>(response->sBuffer)) {
      for (const auto& [type, element] : package->mixMap()) {
        if (type != 301 && type != 303) continue;
        auto processer = AnaStrategyProcessFactory::sharedInstance().getProcesserForKey(type);
        if (!processer) {
          TWYN_LOG_ERROR("ERROR: AnaMixStrategyQueryHandler error got strategyProcesser");
          continue;
        }
        processer->processStrategy(element);
      }
    }
  }
  for (const auto& module : Analytics::getDefualtAnalytics()->anaModules())
    if (module->moduleKey() == 2) module->executeFunction();
}

// Failures are only logged; nothing is counted or retried here.
void AnaMixStrategyQueryHandler::failWithResponse(const std::optional<AnalyticsError>& error) {
  if (error) {
    TWYN_LOG_ERROR("ERROR: AnaMixStrategyQueryHandler failed with eror {}", error->description);
  } else {
    TWYN_LOG_ERROR("ERROR: AnaMixStrategyQueryHandler failed with unkown eror");
  }
}
