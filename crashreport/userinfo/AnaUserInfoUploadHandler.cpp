/*
 * Sends the user-info request (command 110) and records success in a process-wide flag.
 * sharedInstance creates the handler once and registers its class with the network queue under
 * kHandlerKey. startUserInfoUpload builds the payload from the default AnaModel, adds crash
 * counters only when the last close was a crash, and queues a retrying request. The queue then
 * calls finishWithResponse or failWithResponse; only a reply with result 0 sets gUploaded, which
 * makes later start calls return early.
 */
#include "crashreport/userinfo/AnaUserInfoUploadHandler.h"

#include <atomic>
#include <mutex>

#include "crashreport/core/Analytics.h"
#include "crashreport/crash/CrashHandler.h"
#include "crashreport/crash/CrashReporter.h"
#include "crashreport/model/AnaModel.h"
#include "crashreport/network/AnaNetWorkHandlerQueue.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/userinfo/AnaUserInfoPackage.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex gAnaUserInfoUploadHandlerInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<AnaUserInfoUploadHandler>> gAnaUserInfoUploadHandlerInstanceHolder;
// A reference to the shared pointer inside the never-destroyed holder, so no destructor runs at
// exit.
constinit std::shared_ptr<AnaUserInfoUploadHandler>& gAnaUserInfoUploadHandlerInstance = *gAnaUserInfoUploadHandlerInstanceHolder;
std::mutex gFlagMutex;
// Set only by a successful reply, guarded by gFlagMutex, and cleared only by resetForTesting.
bool gUploaded = false;
}  // namespace

std::shared_ptr<AnaUserInfoUploadHandler> AnaUserInfoUploadHandler::sharedInstance() {
  std::lock_guard lock(gAnaUserInfoUploadHandlerInstanceMutex);
  // Registration with the network queue happens only when the instance is first created.
  if (!gAnaUserInfoUploadHandlerInstance) {
    gAnaUserInfoUploadHandlerInstance = std::make_shared<AnaUserInfoUploadHandler>();
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaUserInfoUploadHandler>(kHandlerKey);
  }
  return gAnaUserInfoUploadHandlerInstance;
}

// Clears both the instance and the flag, so the next sharedInstance call registers again and the
// next upload is sent.
void AnaUserInfoUploadHandler::resetForTesting() {
  {
    std::lock_guard lock(gAnaUserInfoUploadHandlerInstanceMutex);
    gAnaUserInfoUploadHandlerInstance.reset();
  }
  std::lock_guard lock(gFlagMutex);
  gUploaded = false;
}

bool AnaUserInfoUploadHandler::uploaded() {
  std::lock_guard lock(gFlagMutex);
  return gUploaded;
}

void AnaUserInfoUploadHandler::startUserInfoUpload() {
  // Once a success reply has set the flag, further calls do nothing.
  if (uploaded()) return;
  auto model = AnaModel::getDefualtAnaModel();
  auto payload = std::make_shared<AnaUserInfoPackage>();
  payload->mac = model->macadd();
  payload->proceName = model->executeable();
  // Uses the model's guid when present, otherwise the OpenUdid.
  payload->guid = model->guid() ? *model->guid() : model->getOpenUdid();
  // Crash statistics go out only after a crash; otherwise valueMap keeps its default.
  if (CrashReporter::sharedInstance()->isLastCloseByCrash()) {
    auto crash = CrashHandler::sharedInstance();
    platform::Value values = platform::Value::emptyDictionary();
    // Each counter is sent as decimal text, for example 3 becomes "3".
    values.set("CrashCount", platform::Value(std::to_string(crash->getCrashCount())));
    values.set("UploadSucessCount", platform::Value(std::to_string(crash->getCrashUploadCount())));
    values.set("HandlerCount", platform::Value(std::to_string(crash->getCrashHandlerCrashCount())));
    values.set("HandlerFailCount", platform::Value(std::to_string(crash->getCrashHandlerFailCrashCount())));
    values.set("UploadTimes", platform::Value(std::to_string(crash->getCrashUploadTimes())));
    values.set("UploadSuccessTimes", platform::Value(std::to_string(crash->getCrashUploadSuccessTimes())));
    values.set("StartCount", platform::Value(std::to_string(model->appStartCountCurrVersion())));
    payload->valueMap = values;
  }
  auto request =
      NSRequestPackage::initWithData(model->appId().value_or(""), model->appVersion().value_or(""),
                                     model->sdkId().value_or(""), model->sdkVersion().value_or(""), 110, payload);
  if (auto v = model->hardwareOs()) request->hardwareOs = *v;
  if (auto v = model->xua()) request->xua = *v;
  if (auto v = model->appVerbuild()) request->appVerBuild = *v;
  std::string url = AnalyticsSettings::defaultUploadURL();
  // A URL from the live local strategy, when it has one, replaces the default upload URL.
  if (auto live = Analytics::getDefualtAnalytics()->localStrategy(); live && live->url()) url = *live->url();
  auto order = AnaRequestDataPackage::initWithRequestPackage(request, 1, kHandlerKey, url);
  // Marks the request for retry by the network queue.
  order->needRetry = true;
  AnaNetWorkHandlerQueue::sharedInstance().addRequest(order);
}

void AnaUserInfoUploadHandler::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) {
    TWYN_LOG_ERROR("ERROR: AnaUserInfoUploadHandler failed with nil rsponse");
    return;
  }
  // A non-zero result leaves the flag unset, so a later start call sends the request again.
  if (response->result != 0) {
    TWYN_LOG_ERROR("ERROR: AnaUserInfoUploadHandler failed with  error result code {} ",
                   std::string(1, static_cast<char>(response->result)));
    return;
  }
  std::lock_guard lock(gFlagMutex);
  gUploaded = true;
}

// Only logs; the flag stays unset, so a later start call tries again.
void AnaUserInfoUploadHandler::failWithResponse(const std::optional<AnalyticsError>& error) {
  if (error) {
    TWYN_LOG_ERROR("ERROR: AnaUserInfoUploadHandler failed with eror {}", error->description);
  } else {
    TWYN_LOG_ERROR("ERROR: AnaUserInfoUploadHandler failed with unkown eror");
  }
}
