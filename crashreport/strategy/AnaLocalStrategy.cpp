/*
 * Holds the common strategy under one mutex and moves it between three forms: the wire reply read
 * by initLocalObjWithUvoBuffer, a keyed-archive dictionary for storage via encodeData and
 * setEncodeData, and the fields the SDK reads through locked accessors. The constructor seeds keys
 * and address from AnalyticsSettings defaults, and checkSafe clamps a loaded strategy back into
 * supported values. Module entries sit in a map by module key, so an entry with an existing key
 * replaces the earlier one.
 */
#include "crashreport/strategy/AnaLocalStrategy.h"

#include <exception>

#include "crashreport/model/AnaModel.h"
#include "crashreport/protocol/CommonStrategy.h"
#include "crashreport/util/AnalyticsSettings.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

AnaLocalStrategy::AnaLocalStrategy()
    : encKey_(AnalyticsSettings::defaultRequestKey()),
      encPubKey_(AnalyticsSettings::defaultReplyKey()),
      url_(AnalyticsSettings::defaultUploadURL()) {
  type = kPersistType;
  // Registration happens here and again in setEncodeData so AnaModuleStrategy can be unarchived
  // before any module table is decoded; the call_once inside makes repeats cost nothing.
  AnaModuleStrategy::registerCoding();
}

std::shared_ptr<AnaLocalStrategy> AnaLocalStrategy::getObjWithDefaultSet() {
  // The static mutex serialises only this factory; each call still returns a new object.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto strategy = std::make_shared<AnaLocalStrategy>();
  strategy->md5 = static_cast<int64_t>(AnaModel::getDefualtAnaModel()->versionuuid());
  return strategy;
}

void AnaLocalStrategy::initLocalObjWithUvoBuffer(analyticstarn::InputStream* in) {
  // A null stream leaves every default in place and decodeFailed false.
  if (!in) return;
  strategy::CommonStrategy wire;
  try {
    wire.readFrom(*in);
  } catch (const std::exception& e) {
    TWYN_LOG_ERROR("ERROR: got AnaCommonStrategyProcesser processResponse exception {}", e.what());
    std::lock_guard lock(mutex_);
    decodeFailed_ = true;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queryInterval_ = wire.queryInterval;
    uploadStrategy_ = wire.uploadStrategy;
    enforceQuery_ = wire.enforceQuery;
    useServer_ = wire.useServer;
    url_ = wire.url;
    encAlg_ = wire.securityStrategy.encAlg;
    zipAlg_ = wire.securityStrategy.zipAlg;
    encKey_ = wire.securityStrategy.encKey;
    encPubKey_ = wire.securityStrategy.encPubKey;
  }
  // This runs outside the lock because addModuleStrategy takes mutex_ itself, and std::mutex is
  // not recursive. Entries are added, not cleared, so stored modules with other keys remain.
  for (const auto& module : wire.moduleStrategys) {
    addModuleStrategy(std::make_shared<AnaModuleStrategy>(module.moduleKey, module.needDetail, module.uploadUrl));
  }
}

std::optional<platform::Data> AnaLocalStrategy::encodeData() const {
  std::lock_guard lock(mutex_);
  platform::Value root = platform::Value::emptyDictionary();
  root.set("zipAlg", platform::Value(zipAlg_));
  root.set("encAlg", platform::Value(encAlg_));
  // Optional fields are written only when set, so setEncodeData leaves the current value for a
  // missing key.
  if (encKey_) root.set("encKey", platform::Value(*encKey_));
  if (encPubKey_) root.set("encPubKey", platform::Value(*encPubKey_));
  root.set("uploadStrategy", platform::Value(uploadStrategy_));
  if (url_) root.set("url", platform::Value(*url_));
  root.set("useServer", platform::Value(useServer_));
  root.set("enforceQuery", platform::Value(enforceQuery_));
  root.set("queryInterval", platform::Value(queryInterval_));
  platform::Value modules = platform::Value::emptyDictionary();
  for (const auto& [key, module] : moduleStrategys_) {
    // Module keys are archived as integer values and read back with key.intValue().
    modules.set(platform::Value(key), platform::Value(std::static_pointer_cast<platform::ValueObject>(module)));
  }
  root.set("moduleStrategys", modules);
  platform::Data archive = platform::KeyedArchiver::archivedData(root);
  // An empty archive counts as failure and yields nullopt.
  if (archive.empty()) return std::nullopt;
  return archive;
}

bool AnaLocalStrategy::setEncodeData(platform::ByteView data) {
  // Empty data or a root that is not a dictionary returns false with no field changed.
  if (data.empty()) return false;
  AnaModuleStrategy::registerCoding();
  auto root = platform::KeyedUnarchiver::unarchiveObject(data);
  if (!root || !root->isDictionary()) return false;
  // The lock is taken only after unarchiving, so decoding does not hold the mutex.
  std::lock_guard lock(mutex_);
  const platform::Value& r = *root;
  if (r.contains("zipAlg")) zipAlg_ = r["zipAlg"].intValue();
  if (r.contains("encAlg")) encAlg_ = r["encAlg"].intValue();
  if (r.contains("encKey")) encKey_ = r["encKey"].string();
  if (r.contains("encPubKey")) encPubKey_ = r["encPubKey"].string();
  if (r.contains("uploadStrategy")) uploadStrategy_ = r["uploadStrategy"].intValue();
  if (r.contains("url")) url_ = r["url"].string();
  if (r.contains("useServer")) useServer_ = r["useServer"].boolValue();
  if (r.contains("enforceQuery")) enforceQuery_ = r["enforceQuery"].boolValue();
  if (r.contains("queryInterval")) queryInterval_ = r["queryInterval"].intValue();
  if (r.contains("moduleStrategys")) {
    // When the key is present the table is replaced wholesale; values that are not
    // AnaModuleStrategy objects are dropped.
    moduleStrategys_.clear();
    for (const auto& [key, value] : r["moduleStrategys"].dictionary()) {
      if (auto module = value.objectAs<AnaModuleStrategy>()) moduleStrategys_[key.intValue()] = module;
    }
  }
  return true;
}

bool AnaLocalStrategy::addModuleStrategy(const std::shared_ptr<AnaModuleStrategy>& strategy) {
  if (!strategy) return false;
  std::lock_guard lock(mutex_);
  moduleStrategys_[strategy->moduleKey] = strategy;
  return true;
}

std::shared_ptr<AnaModuleStrategy> AnaLocalStrategy::getStrategyForKey(int32_t key) const {
  std::lock_guard lock(mutex_);
  auto it = moduleStrategys_.find(key);
  return it == moduleStrategys_.end() ? nullptr : it->second;
}

bool AnaLocalStrategy::isModuleEnabled(int32_t key) const {
  // A module counts as enabled only by being in the table; needDetail is not consulted.
  return getStrategyForKey(key) != nullptr;
}

void AnaLocalStrategy::checkSafe() {
  std::lock_guard lock(mutex_);
  // Only 2 or -1 survive for zipAlg, and only 1 or -1 for encAlg; for example, zipAlg 5 becomes
  // -1.
  if (zipAlg_ != 2 && zipAlg_ != -1) zipAlg_ = -1;
  if (encAlg_ != 1 && encAlg_ != -1) encAlg_ = -1;
  // The unsigned cast sends negative values far above 3, so both 7 and -1 (4294967295) become 3;
  // only 0 to 3 are kept.
  if (static_cast<uint32_t>(uploadStrategy_) > 3) uploadStrategy_ = 3;
  // A missing key or one shorter than 8 characters is replaced by the default key.
  if (!encKey_ || encKey_->size() < 8) encKey_ = AnalyticsSettings::defaultRequestKey();
  if (!encPubKey_ || encPubKey_->size() < 8) encPubKey_ = AnalyticsSettings::defaultReplyKey();
  if (!url_ || !AnalyticsSettings::isUploadURLAllowed(*url_)) url_ = AnalyticsSettings::defaultUploadURL();
  // Values outside 100 to 200 become 200: 50 becomes 200, 150 stays.
  if (dbMaxSize_ < 100 || dbMaxSize_ > 200) dbMaxSize_ = 200;
}

bool AnaLocalStrategy::decodeFailed() const {
  std::lock_guard lock(mutex_);
  return decodeFailed_;
}

// Expands to a getter and setter pair, each under mutex_. The getter returns a copy; for
// ModuleTable that is a new map sharing the same module objects.
#define ANA_LOCAL_ACCESSORS(Type, name, Name) \
  Type AnaLocalStrategy::name() const {       \
    std::lock_guard lock(mutex_);             \
    return name##_;                           \
  }                                           \
  void AnaLocalStrategy::set##Name(Type v) {  \
    std::lock_guard lock(mutex_);             \
    name##_ = std::move(v);                   \
  }

ANA_LOCAL_ACCESSORS(int32_t, zipAlg, ZipAlg)
ANA_LOCAL_ACCESSORS(int32_t, encAlg, EncAlg)
ANA_LOCAL_ACCESSORS(std::optional<std::string>, encKey, EncKey)
ANA_LOCAL_ACCESSORS(std::optional<std::string>, encPubKey, EncPubKey)
ANA_LOCAL_ACCESSORS(int32_t, uploadStrategy, UploadStrategy)
ANA_LOCAL_ACCESSORS(int32_t, queryInterval, QueryInterval)
ANA_LOCAL_ACCESSORS(std::optional<std::string>, url, Url)
ANA_LOCAL_ACCESSORS(bool, enforceQuery, EnforceQuery)
ANA_LOCAL_ACCESSORS(bool, useServer, UseServer)
ANA_LOCAL_ACCESSORS(AnaLocalStrategy::ModuleTable, moduleStrategys, ModuleStrategys)
ANA_LOCAL_ACCESSORS(int32_t, dbMaxSize, DbMaxSize)
