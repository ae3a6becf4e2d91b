/*
 * Runs the crash strategy query. startStrategyQuery builds a command 202 request from the default
 * AnaModel and queues it under kHandlerKey with retry. The reply comes back through
 * finishWithResponse or failWithResponse. A successful reply 302 whose body decoded as an
 * AnaCrashStrategy is passed to AnaCrashStrategyProcesser. processMixStrategy does the same for
 * entries with key 302 in a mixed package.
 */
#include "crashreport/strategy/AnaCrashStrategyHandler.h"

#include <mutex>

#include "crashreport/core/Analytics.h"
#include "crashreport/crash/AnalyticsCrashModule.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/network/AnaNetWorkHandlerQueue.h"
#include "crashreport/strategy/AnaCrashStrategy.h"
#include "crashreport/strategy/AnaCrashStrategyProcesser.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex gAnaCrashStrategyHandlerInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<AnaCrashStrategyHandler>> gAnaCrashStrategyHandlerInstanceHolder;
constinit std::shared_ptr<AnaCrashStrategyHandler>& gAnaCrashStrategyHandlerInstance = *gAnaCrashStrategyHandlerInstanceHolder;
}  // namespace

std::shared_ptr<AnaCrashStrategyHandler> AnaCrashStrategyHandler::sharedInstance() {
  std::lock_guard lock(gAnaCrashStrategyHandlerInstanceMutex);
  // The handler class is registered with the network queue only when the instance is first made.
  // After resetForTesting, the next call registers it again.
  if (!gAnaCrashStrategyHandlerInstance) {
    gAnaCrashStrategyHandlerInstance = std::make_shared<AnaCrashStrategyHandler>();
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaCrashStrategyHandler>(kHandlerKey);
  }
  return gAnaCrashStrategyHandlerInstance;
}

void AnaCrashStrategyHandler::resetForTesting() {
  std::lock_guard lock(gAnaCrashStrategyHandlerInstanceMutex);
  gAnaCrashStrategyHandlerInstance.reset();
}

void AnaCrashStrategyHandler::startStrategyQuery() {
  auto model = AnaModel::getDefualtAnaModel();
  auto request =
      NSRequestPackage::initWithData(model->appId().value_or(""), model->appVersion().value_or(""),
                                     model->sdkId().value_or(""), model->sdkVersion().value_or(""), 202, nullptr);
  if (auto v = model->hardwareOs()) request->hardwareOs = *v;
  if (auto v = model->xua()) request->xua = *v;
  if (auto v = model->appVerbuild()) request->appVerBuild = *v;
  // The crash module's own upload address is preferred, then the live common strategy's. With
  // neither, no request is made.
  std::optional<std::string> url = AnalyticsCrashModule::sharedInstance()->uploadUrl();
  if (!url) {
    if (auto live = Analytics::getDefualtAnalytics()->localStrategy()) url = live->url();
  }
  if (!url) return;
  // The key is the same one registered in sharedInstance, so the network queue routes the reply
  // back to this handler class.
  auto order = AnaRequestDataPackage::initWithRequestPackage(request, 2, kHandlerKey, *url);
  order->needRetry = true;
  AnaNetWorkHandlerQueue::sharedInstance().addRequest(order);
}

void AnaCrashStrategyHandler::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) {
    TWYN_LOG_ERROR("ERROR: AnaCrashStrategyHandler failed with nil rsponse");
    return;
  }
  // Any nonzero result is refused. The log shows the result as a single character, not as a
  // number.
  if (response->result != 0) {
    TWYN_LOG_ERROR("ERROR: AnaCrashStrategyHandler failed with  error result code {} ",
                   std::string(1, static_cast<char>(response->result)));
    return;
  }
  processStrategy(response);
}

void AnaCrashStrategyHandler::failWithResponse(const std::optional<AnalyticsError>& error) {
  if (error) {
    TWYN_LOG_ERROR("ERROR: AnaCrashStrategyHandler failed with eror {}", error->description);
  } else {
    TWYN_LOG_ERROR("ERROR: AnaCrashStrategyHandler failed with unkown eror");
  }
}

bool AnaCrashStrategyHandler::processStrategy(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) return false;
  // Replies with another command, or bodies of another class, are ignored but still return true.
  if (response->cmd == 302 && std::dynamic_pointer_cast<AnaCrashStrategy>(response->sBuffer)) {
    AnaCrashStrategyProcesser::sharedInstance()->processStrategy(response->sBuffer);
  }
  return true;
}

bool AnaCrashStrategyHandler::processMixStrategy(const std::shared_ptr<NSMixPackage>& package) {
  if (!package) return false;
  auto map = package->mixMap();
  // An empty map returns false. A map without key 302 returns true with nothing processed.
  if (map.empty()) return false;
  for (const auto& [key, element] : map) {
    if (key == 302 && std::dynamic_pointer_cast<AnaCrashStrategy>(element)) {
      AnaCrashStrategyProcesser::sharedInstance()->processStrategy(element);
    }
  }
  return true;
}
