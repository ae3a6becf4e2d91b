/*
 * Keeps two process-wide layers of named configurations, the bundled defaults and the server
 * overlay, and answers lookups from the overlay first. initIfNeeded fills both layers once,
 * reading each file only when it is no larger than kMaxFileBytes and keeping only string-named
 * object members. The queries and updateServerConfig run it before touching the layers.
 * updateServerConfig merges a reply into the in-memory overlay, then archives the whole overlay to
 * Documents.
 */
#include "SNSLib/Config/THBizConfigLoader.h"

#include <mutex>

#include "KynSDK/KSLogger/KynLogger.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Immortal.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Sandbox.h"

namespace {

struct THBizConfigLayers {
  bool loaded = false;
  platform::Value defaults = platform::Value::emptyDictionary();
  platform::Value overlay = platform::Value::emptyDictionary();
};

platform::Immortal<THBizConfigLayers> gTHBizConfigLayers;

std::string thBizConfigArchivePath() {
  return platform::Sandbox::documentsPath() + "/" + THBizConfigLoader::kArchiveFile;
}

// The file's bytes when it exists and is not larger than the bound.
std::optional<platform::Data> thBizConfigReadBounded(const std::string& path) {
  auto attributes = platform::FileManager::attributesOfItem(path);
  // The size comes from the file's attributes, so an oversized file is refused without being read.
  if (!attributes || attributes->size > THBizConfigLoader::kMaxFileBytes) return std::nullopt;
  return platform::FileManager::contentsAtPath(path);
}

// Only configuration objects are kept from a file.
platform::Value thBizConfigObjectsOf(const platform::Value& value) {
  platform::Value out = platform::Value::emptyDictionary();
  // A root that is not an object gives an empty layer.
  if (!value.isDictionary()) return out;
  for (const auto& [name, config] : value.dictionary()) {
    if (name.isString() && config.isDictionary()) out.set(name.string(), config);
  }
  return out;
}

}  // namespace

void THBizConfigLoader::initIfNeeded() {
  auto& layers = *gTHBizConfigLayers;
  if (layers.loaded) return;
  // Marked before reading, so a missing, oversized or unreadable file leaves its layer empty for
  // the rest of the process, with no retry.
  layers.loaded = true;
  if (auto path = platform::Sandbox::pathForResource(kDefaultConfigFile)) {
    if (auto bytes = thBizConfigReadBounded(*path)) {
      if (auto json = platform::Json::parse(*bytes)) layers.defaults = thBizConfigObjectsOf(*json);
    }
  }
  if (auto bytes = thBizConfigReadBounded(thBizConfigArchivePath())) {
    if (auto root = platform::KeyedUnarchiver::unarchiveObject(*bytes)) layers.overlay = thBizConfigObjectsOf(*root);
  }
}

void THBizConfigLoader::resetForTesting() { *gTHBizConfigLayers = THBizConfigLayers(); }

const platform::Value* THBizConfigLoader::lookup(const std::string& configName) {
  if (configName.empty()) {
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "configName cannot be empty");
    return nullptr;
  }
  initIfNeeded();
  auto& layers = *gTHBizConfigLayers;
  // An overlay object hides the default of the same name wholesale; its items are not merged with
  // the default's.
  for (const platform::Value* layer : {&layers.overlay, &layers.defaults}) {
    const platform::Value& config = (*layer)[configName];
    if (config.isDictionary()) return &config;
  }
  return nullptr;
}

platform::Value THBizConfigLoader::getBizConfig(const std::string& configName) {
  const platform::Value* config = lookup(configName);
  return config ? (*config)["items"] : platform::Value();
}

platform::Value THBizConfigLoader::getConfigUpdateTime(const std::string& configName) {
  const platform::Value* config = lookup(configName);
  return config ? (*config)["updateTime"] : platform::Value();
}

std::string THBizConfigLoader::buildConfigTimestampArgDict() {
  initIfNeeded();
  auto& layers = *gTHBizConfigLayers;
  platform::Value stamps = platform::Value::emptyDictionary();
  // Only the names in the defaults are reported, so a configuration that only the server sent
  // never gets a stamp in the request.
  for (const auto& [name, config] : layers.defaults.dictionary()) {
    const platform::Value& server = layers.overlay[name];
    const platform::Value& stamp = (server.isDictionary() ? server : config)["updateTime"];
    // A configuration without a stamp reports none.
    if (!stamp.isNull()) stamps.set(name, stamp);
  }
  // A stamp object that cannot be written is sent as an empty object.
  return platform::Json::write(stamps).value_or("{}");
}

bool THBizConfigLoader::updateServerConfig(const platform::Value& data) {
  if (!data.isDictionary()) return false;
  initIfNeeded();
  auto& overlay = gTHBizConfigLayers->overlay;
  bool changed = false;
  for (const auto& [name, config] : data.dictionary()) {
    if (!name.isString() || !config.isDictionary()) continue;
    const size_t members = config.dictionary().size();
    // An empty object deletes the server copy, so lookups fall back to the default. An object with
    // exactly one member is ignored, and two or more replace the copy wholesale. Example: {"a":
    // {}, "b": {"items": 1, "updateTime": 2}, "c": {"items": 1}} removes a, stores b and leaves c
    // alone.
    if (members == 0) {
      overlay.erase(name.string());
      changed = true;
    } else if (members >= 2) {
      // The cap refuses only new names; a name already in the overlay can still be replaced when
      // the overlay is full.
      if (overlay[name.string()].isNull() && overlay.dictionary().size() >= kMaxConfigs) {
        KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "biz config {} skipped: {} configs already",
                                   name.string(), kMaxConfigs);
        continue;
      }
      overlay.set(name.string(), config);
      changed = true;
    }
  }
  if (!changed) return false;
  KynLogger::instance()->log(2, __FILE__, __func__, __LINE__, "Found updated server config. Saving...");
  std::string error;
  platform::Data archive = platform::KeyedArchiver::archivedData(overlay, &error);
  // The in-memory overlay keeps the changes even when the archive cannot be written, and the
  // answer is then false.
  if (archive.empty() || !platform::FileManager::writeAtomically(thBizConfigArchivePath(), archive, &error)) {
    KynLogger::instance()->log(0, __FILE__, __func__, __LINE__, "biz config not saved: {}", error);
    return false;
  }
  KynLogger::instance()->log(0, __FILE__, __func__, __LINE__,
                             "Save updated server config successfully. Now have {} configs.",
                             overlay.dictionary().size());
  return true;
}
