/*
 * Takes a common strategy reply into use. It keeps the live record id, and replaces any key
 * shorter than 8 bytes or any upload address outside the allowed hosts with the live strategy's
 * value or the settings default. The result becomes the core's live strategy. Module upload
 * addresses are then handed to the mix uploader and to the registered modules. Finally the
 * strategy is stored, updating its record when it has an id and inserting it otherwise.
 */
#include "crashreport/strategy/AnaCommonStrategyProcesser.h"

#include <mutex>

#include "crashreport/core/Analytics.h"
#include "crashreport/mix/AnaMixDataUploader.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/strategy/AnaLocalStrategy.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

std::shared_ptr<AnaCommonStrategyProcesser> AnaCommonStrategyProcesser::sharedInstance() {
  static std::mutex mutex;
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<std::shared_ptr<AnaCommonStrategyProcesser>> instanceHolder;
  std::shared_ptr<AnaCommonStrategyProcesser>& instance = *instanceHolder;
  std::lock_guard lock(mutex);
  if (!instance) instance = std::make_shared<AnaCommonStrategyProcesser>();
  return instance;
}

bool AnaCommonStrategyProcesser::processStrategy(const std::shared_ptr<platform::ValueObject>& object) {
  auto strategy = std::dynamic_pointer_cast<AnaLocalStrategy>(object);
  if (!strategy) return false;
  if (strategy->decodeFailed()) {
    TWYN_LOG_ERROR("ERROR: common strategy reply did not decode, keeping the current strategy");
    return false;
  }
  auto core = Analytics::getDefualtAnalytics();
  auto live = core->localStrategy();
  // Reusing the live id makes the store update the existing record instead of adding a second one.
  if (live && live->id != 0) strategy->id = live->id;

  // What the server may not choose stays as it was.
  auto encKey = strategy->encKey();
  // For example, a 5-byte key is discarded. The live key, or the built-in default when nothing is
  // live, goes in its place.
  if (!encKey || encKey->size() < 8) {
    TWYN_LOG_ERROR("ERROR: refused a request key shorter than 8 bytes");
    strategy->setEncKey(live ? live->encKey() : AnalyticsSettings::defaultRequestKey());
  }
  auto encPubKey = strategy->encPubKey();
  if (!encPubKey || encPubKey->size() < 8) {
    TWYN_LOG_ERROR("ERROR: refused a reply key shorter than 8 bytes");
    strategy->setEncPubKey(live ? live->encPubKey() : AnalyticsSettings::defaultReplyKey());
  }
  auto url = strategy->url();
  if (!url || !AnalyticsSettings::isUploadURLAllowed(*url)) {
    if (url && !url->empty()) TWYN_LOG_ERROR("ERROR: refused strategy address {}, not an upload host", *url);
    // This also covers a missing or empty address, which is replaced without a log line.
    strategy->setUrl(live ? live->url() : AnalyticsSettings::defaultUploadURL());
  }

  // The strategy is live from this point on, even if storing it below fails and false is returned.
  core->setLocalStrategy(strategy);
  auto modules = strategy->moduleStrategys();
  if (modules.empty()) return true;

  auto allowed = [](const std::shared_ptr<AnaModuleStrategy>& module) {
    if (!module || !module->uploadUrl || module->uploadUrl->empty()) return false;
    if (AnalyticsSettings::isUploadURLAllowed(*module->uploadUrl)) return true;
    TWYN_LOG_ERROR("ERROR: refused module address {}, not an upload host", *module->uploadUrl);
    return false;
  };
  // Key 1 is handled after key 2, so when both addresses pass, the mix uploader ends up with key
  // 1's address.
  for (int32_t key : {2, 1}) {
    auto module = strategy->getStrategyForKey(key);
    if (allowed(module)) AnaMixDataUploader::sharedInstance()->setUploadUrl(*module->uploadUrl);
  }
  // Modules whose key has no module registered in the core are skipped, and so are addresses that
  // are refused.
  for (const auto& [key, module] : modules) {
    auto target = core->getModuleByKey(key);
    if (target && allowed(module)) target->setUploadUrl(module->uploadUrl);
  }

  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  std::optional<AnalyticsError> error;
  bool ok;
  if (strategy->id != 0) {
    ok = handler->updateObject(strategy, &error);
  } else {
    ok = handler->saveObject(strategy, &error);
    if (ok) {
      // After an insert, the id is copied back from the record the core reads from the store, so
      // the next run updates it.
      if (auto stored = core->getCurrDBStrategy(); stored && stored->id != 0) strategy->id = stored->id;
    }
  }
  if (!ok) {
    TWYN_LOG_ERROR("ERROR: error when persist common strategy {}", error ? error->description : std::string());
    return false;
  }
  return true;
}
