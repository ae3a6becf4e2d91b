/*
 * Keeps the newest SDK (type 1) and app (type 2) configuration behind one mutex. initSingleton
 * makes the process-wide holder and passes each configuration the store loads to setConfig. Upload
 * replies enter through updateOnlineConfig, which hands each "cfg" entry to updateConfig; that
 * applies and stores an entry only when its version beats the held one. setConfig parses the
 * content JSON. For type 1 it may change EVRConfig's report strategy or turn statistics off; for
 * type 2 it replaces the app properties. Every getter returns a copy taken under the lock.
 */
#include "analytics/EVRDataConfigHolder.h"

#include <exception>

#include "analytics/EVR.h"
#include "analytics/EVRConfig.h"
#include "analytics/EVRHelper.h"
#include "analytics/EVRLog.h"
#include "analytics/EVRStore.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Json.h"

namespace {
std::mutex gEVRDataConfigHolderInstanceMutex;
// Never destroyed: threads may still use it while the process exits.
constinit platform::Immortal<std::shared_ptr<EVRDataConfigHolder>> gEVRDataConfigHolderInstanceHolder;
constinit std::shared_ptr<EVRDataConfigHolder>& gEVRDataConfigHolderInstance = *gEVRDataConfigHolderInstanceHolder;
}  // namespace

// The instance is made under the global mutex, but stored configurations load outside it. Only the
// call that made the holder loads them, and a concurrent getInstance can get the holder before
// loading ends.
std::shared_ptr<EVRDataConfigHolder> EVRDataConfigHolder::initSingleton(const std::function<void()>& completion) {
  std::shared_ptr<EVRDataConfigHolder> holder;
  bool made = false;
  {
    std::lock_guard lock(gEVRDataConfigHolderInstanceMutex);
    if (!gEVRDataConfigHolderInstance) {
      gEVRDataConfigHolderInstance = std::make_shared<EVRDataConfigHolder>();
      made = true;
    }
    holder = gEVRDataConfigHolderInstance;
  }
  if (made) {
    EVRStore::getInstance()->loadConfig([&holder](const EVRDataConfig& config) { holder->setConfig(config); });
  }
  if (completion) completion();
  return holder;
}

std::shared_ptr<EVRDataConfigHolder> EVRDataConfigHolder::getInstance() {
  std::lock_guard lock(gEVRDataConfigHolderInstanceMutex);
  return gEVRDataConfigHolderInstance;
}

void EVRDataConfigHolder::resetForTesting() {
  std::lock_guard lock(gEVRDataConfigHolderInstanceMutex);
  // Holders already handed out stay alive through their shared pointers; the next initSingleton
  // makes a fresh one.
  gEVRDataConfigHolderInstance.reset();
}

void EVRDataConfigHolder::encode(platform::Value& json) {
  auto holder = getInstance();
  platform::Value cfg = platform::Value::emptyDictionary();
  // With an SDK configuration of version 5 and no app configuration this writes {"cfg": {"1":
  // {"v": 5}, "2": {}}}; without a holder both entries are empty.
  for (uint32_t type : {1u, 2u}) {
    platform::Value entry = platform::Value::emptyDictionary();
    if (holder) {
      if (auto config = holder->getConfig(type)) config->encodeWithNoContent(&entry);
    }
    cfg.set(std::to_string(type), std::move(entry));
  }
  json.set("cfg", std::move(cfg));
}

// A copy; any type other than 1 or 2 gives none.
std::optional<EVRDataConfig> EVRDataConfigHolder::getConfig(uint32_t type) const {
  std::lock_guard lock(mutex_);
  if (type == 1) return sdkCfg_;
  if (type == 2) return appCfg_;
  return std::nullopt;
}

platform::Value EVRDataConfigHolder::getAppProperty(const std::string& key) const {
  std::lock_guard lock(mutex_);
  // An absent key gives a null Value.
  const platform::Value* found = appProperties_.find(platform::Value(key));
  return found ? *found : platform::Value();
}

platform::Value EVRDataConfigHolder::appProperties() const {
  std::lock_guard lock(mutex_);
  return appProperties_;
}

// Content that fails to parse, or is not an object, is logged and reported as an error event, and
// the held configuration stays. A type other than 1 or 2 is parsed and then ignored.
void EVRDataConfigHolder::setConfig(const EVRDataConfig& config) {
  try {
    std::string error;
    auto decoded = platform::Json::parse(config.content(), &error);
    if (!decoded) {
      std::string text = "Decode response config JSON error :" + error;
      EVR_LOG_ERROR("{}", text);
      EVR::trackError(text);
      return;
    }
    if (!decoded->isDictionary()) {
      std::string text =
          "Not NSDictionary for decoded response config object:" + std::string(decoded->isArray()    ? "array"
                                                                               : decoded->isString() ? "string"
                                                                                                     : "number");
      EVR_LOG_ERROR("{}", text);
      EVR::trackError(text);
      return;
    }
    if (config.type() == 1) {
      {
        std::lock_guard lock(mutex_);
        sdkCfg_ = config;
      }
      // "rs" must be a positive number to change the report strategy; 0, a negative number or the
      // text "2" leaves it.
      const platform::Value& rs = (*decoded)["rs"];
      if (rs.isNumber() && rs.int64Value() > 0) EVRConfig::getInstance().setReportStrategy(rs.intValue());
      const platform::Value& hibernate = (*decoded)["__HIBERNATE__"];
      // E.g. "__HIBERNATE__" "2.1" against SDK version "2.0.5" compares 1 and disables statistics;
      // "2.0" compares -1 and changes nothing.
      if (hibernate.isString() && EVRHelper::compareVersion(hibernate.string(), EVRHelper::kSdkVersion) >= 0) {
        // The server puts every SDK up to that version to sleep.
        EVRConfig::getInstance().setStatEnable(false);
      }
    } else if (config.type() == 2) {
      std::lock_guard lock(mutex_);
      appCfg_ = config;
      // The app properties are replaced whole, not merged.
      appProperties_ = *decoded;
    }
  } catch (const std::exception& e) {
    EVR_LOG_ERROR("Caught {}{}", "std::exception", e.what());
    EVR::trackException(std::current_exception());
  }
}

// A held version of 0 also stands for none, so a first configuration needs version 1 or more. An
// equal or lower version is only logged.
void EVRDataConfigHolder::updateConfig(const platform::Value& dictionary, uint32_t type) {
  EVR_DEBUG("Start update configuration from EVR's reponse content");
  EVRDataConfig config;
  if (!config.decode(dictionary)) {
    auto text = platform::Json::write(dictionary);
    EVR_LOG_ERROR("[ERROR]Failed to decode config for {}", text.value_or(""));
    return;
  }
  config.setType(type);
  uint32_t held = 0;
  if (auto current = getConfig(type)) held = current->version();
  if (config.version() > held) {
    // Applied first, then handed to the store, from which initSingleton loads it on a later start.
    setConfig(config);
    EVRStore::getInstance()->storeConfig(config);
  } else {
    EVR_DEBUG("[WARN]Local has version:{} for config:{}, while remote has version:{}", held, type, config.version());
  }
}

void EVRDataConfigHolder::updateOnlineConfig(const platform::Value& reply) {
  if (!reply.isDictionary()) return;
  const platform::Value* cfg = reply.find("cfg");
  if (!cfg || !cfg->isDictionary()) return;
  // An entry that is absent or not an object is skipped; the SDK entry is handled before the app
  // entry.
  const platform::Value& sdk = (*cfg)["1"];
  if (sdk.isDictionary()) updateConfig(sdk, 1);
  const platform::Value& app = (*cfg)["2"];
  if (app.isDictionary()) updateConfig(app, 2);
}
