/*
 * Takes a decoded crash strategy into use under the processor's own mutex. It refuses objects of
 * another type and ones marked as failed to decode, and carries over the database id of the crash
 * module's current strategy. It then installs the strategy on the module and writes it to the
 * default SQLite store. A known id means update; otherwise the record is saved and its id read
 * back, so later replies update it.
 */
#include "crashreport/strategy/AnaCrashStrategyProcesser.h"

#include "crashreport/crash/AnalyticsCrashModule.h"
#include "crashreport/persist/AnaSqlitePersistHandler.h"
#include "crashreport/strategy/AnaCrashStrategy.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Log.h"

std::shared_ptr<AnaCrashStrategyProcesser> AnaCrashStrategyProcesser::sharedInstance() {
  static std::mutex mutex;
  // Never destroyed: threads may still use it while the process exits.
  static platform::Immortal<std::shared_ptr<AnaCrashStrategyProcesser>> instanceHolder;
  // The holder is a function-local static built once; the reference to its pointer is taken before
  // the lock, and only the null check and creation run under it.
  std::shared_ptr<AnaCrashStrategyProcesser>& instance = *instanceHolder;
  std::lock_guard lock(mutex);
  if (!instance) instance = std::make_shared<AnaCrashStrategyProcesser>();
  return instance;
}

bool AnaCrashStrategyProcesser::processStrategy(const std::shared_ptr<platform::ValueObject>& object) {
  std::lock_guard lock(mutex_);
  auto strategy = std::dynamic_pointer_cast<AnaCrashStrategy>(object);
  // An object that is not an AnaCrashStrategy returns false and changes nothing.
  if (!strategy) return false;
  if (strategy->decodeFailed()) {
    TWYN_LOG_ERROR("ERROR: crash strategy reply did not decode, keeping the current strategy");
    return false;
  }
  auto module = AnalyticsCrashModule::sharedInstance();
  auto current = module->strategy();
  // Copying the current id turns the write into an update of the one stored record. For example,
  // current id 5 makes the new strategy id 5 and takes the updateObject branch.
  if (current && current->id != 0) strategy->id = current->id;
  // The module takes the new strategy before the store write. A failed write returns false, but
  // the module keeps the strategy.
  module->setStrategy(strategy);
  auto handler = AnaSqlitePersistHandler::getDefaultHandler();
  std::optional<AnalyticsError> error;
  bool ok;
  if (strategy->id != 0) {
    ok = handler->updateObject(strategy, &error);
  } else {
    ok = handler->saveObject(strategy, &error);
    if (ok) {
      if (auto stored = module->getCurrDBStrategy(); stored && stored->id != 0) strategy->id = stored->id;
    }
  }
  if (!ok) {
    TWYN_LOG_ERROR("ERROR: error when persist crash strategy {}", error ? error->description : std::string());
    return false;
  }
  return true;
}
