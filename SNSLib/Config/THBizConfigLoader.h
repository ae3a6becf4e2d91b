#pragma once
// THBizConfigLoader: the app's named business configurations (the poke feature's time windows and
// counts), each {"items": content, "updateTime": version stamp}. Two layers: the defaults shipped
// in the bundle's "default_config.json", and the server's copies (the overlay), archived to
// Documents/"biz_config.dat", which win over the defaults. Loaded once per process, lazily.
// Main thread only.

#include <cstddef>
#include <string>

#include "platform/foundation/Value.h"

class THBizConfigLoader {
 public:
  static constexpr const char* kDefaultConfigFile = "default_config.json";
  static constexpr const char* kArchiveFile = "biz_config.dat";
  // The largest defaults file and archive read.
  static constexpr size_t kMaxFileBytes = 4u << 20;
  // The most configurations the overlay keeps; a reply's further names are skipped.
  static constexpr size_t kMaxConfigs = 256;

  // The configuration's "items" (overlay first, then defaults); null when neither layer has it or
  // the name is empty (logged).
  static platform::Value getBizConfig(const std::string& configName);
  // The configuration's "updateTime", looked up the same way.
  static platform::Value getConfigUpdateTime(const std::string& configName);
  // The request's "data" parameter: every name of the defaults mapped to its current stamp.
  static std::string buildConfigTimestampArgDict();
  // Merges a reply's "data" object into the overlay and archives it; true only when changes were
  // saved.
  static bool updateServerConfig(const platform::Value& data);
  static void initIfNeeded();

  static void resetForTesting();

 private:
  static const platform::Value* lookup(const std::string& configName);
};
