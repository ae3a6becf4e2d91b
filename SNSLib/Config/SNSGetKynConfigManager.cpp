/*
 * Holds one process-wide manager, asks the network service for the app's configuration with that
 * manager as receiver, and fills the upload server fields from the reply's photo server entry. The
 * entry's bytes are decoded as an attribute set whose string attributes hold either address-list
 * JSON or URLs. Each attribute that is missing, empty or unreadable keeps the field's earlier
 * value.
 */
#include "SNSLib/Config/SNSGetKynConfigManager.h"

#include <exception>
#include <mutex>

#include "Brio/uvo/UniAttribute.h"
#include "KynSDK/Interface/KynSdkHelper.h"
#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Json.h"

namespace {
platform::Immortal<std::mutex> gSNSGetKynConfigManagerMutex;
platform::Immortal<std::shared_ptr<SNSGetKynConfigManager>> gSNSGetKynConfigManagerInstance;
}  // namespace

std::shared_ptr<SNSGetKynConfigManager> SNSGetKynConfigManager::shareManager() {
  std::lock_guard lock(*gSNSGetKynConfigManagerMutex);
  auto& instance = *gSNSGetKynConfigManagerInstance;
  // Created on the first call under the mutex; resetForTesting drops it, so the next call makes a
  // new one.
  if (!instance) instance = std::make_shared<SNSGetKynConfigManager>();
  return instance;
}

void SNSGetKynConfigManager::resetForTesting() {
  std::lock_guard lock(*gSNSGetKynConfigManagerMutex);
  gSNSGetKynConfigManagerInstance->reset();
}

// shared_from_this needs the manager to be owned by a shared_ptr, as the one from shareManager is.
void SNSGetKynConfigManager::getKynConfig() { KynSdkHelper::sharedInstance()->getConfig(kAppId, 0, shared_from_this()); }

void SNSGetKynConfigManager::didGetConfigSuccess(const platform::Value& config) {
  if (!config.isDictionary()) return;
  for (const auto& [key, value] : config.dictionary()) {
    if (!key.isString() || key.string() == "cookies") continue;
    if (key.string() != kPhotoServerEntry) continue;
    // A photo server entry whose value is not data changes nothing.
    if (value.type() == platform::Value::Type::Data) readPhotoServerList(value.data());
    // Later entries are not looked at.
    break;
  }
}

void SNSGetKynConfigManager::readPhotoServerList(const platform::Data& bytes) {
  uvo::UniAttribute<> attributes;
  // Turns a missing or unreadable attribute into an empty string, which every field below treats
  // as absent.
  auto text = [&](const char* name) -> std::string {
    try {
      return attributes.getString(name);
    } catch (const std::exception&) {
      return std::string();
    }
  };
  try {
    attributes.decode(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  } catch (const std::exception& e) {
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "PhotoSvrList does not decode: {}", e.what());
    // A failed decode leaves every field as it was.
    return;
  }
  if (auto value = text("OptimumIP1"); !value.empty()) {
    // A text that parses to an object with no addresses replaces the list with an empty one.
    if (auto list = parseIpListJson(value)) optimumIPArray1_ = std::move(*list);
  }
  if (auto value = text("OptimumIP2"); !value.empty()) {
    if (auto list = parseIpListJson(value)) optimumIPArray2_ = std::move(*list);
  }
  if (auto value = text("PhotoURL1"); !value.empty()) uploadUrl1_ = value;
  if (auto value = text("PhotoURL2"); !value.empty()) uploadUrl2_ = value;
  if (auto value = text("PhotoURL3"); !value.empty()) uploadUrl3_ = value;
  if (auto value = text("BackupIP1"); !value.empty()) {
    // Only the first address of a backup list is kept; an empty list leaves the earlier backup in
    // place.
    if (auto list = parseIpListJson(value); list && !list->empty()) backUpIP1_ = list->front();
  }
  if (auto value = text("BackupIP2"); !value.empty()) {
    if (auto list = parseIpListJson(value); list && !list->empty()) backUpIP2_ = list->front();
  }
}

std::optional<std::vector<THIpInfo>> SNSGetKynConfigManager::parseIpListJson(const std::string& text) {
  auto json = platform::Json::parse(text);
  if (!json || !json->isDictionary()) return std::nullopt;
  std::vector<THIpInfo> list;
  for (const auto& [name, members] : json->dictionary()) {
    // The server sends arrays; any other member is skipped.
    if (members.type() != platform::Value::Type::Array) continue;
    for (const auto& element : members.array()) {
      if (!element.isDictionary()) continue;
      // The arrays of all members are joined into one list. Once 64 addresses are held, the next
      // dictionary element ends the parse.
      if (list.size() >= kMaxAddresses) return list;
      THIpInfo info;
      info.ip = element["ip"].description();
      info.port = element["port"].intValue();
      list.push_back(std::move(info));
    }
  }
  return list;
}

bool SNSGetKynConfigManager::isHaveUploadConfig() const {
  // An empty second preferred list does not count, and the first set is not consulted.
  return (optimumIPArray2_ && !optimumIPArray2_->empty()) || uploadUrl2_.has_value() || backUpIP2_.has_value();
}
