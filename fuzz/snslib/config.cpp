// Configuration from the server. The first byte chooses the reader:
//  0: the photo-server list entry (an attribute set whose values are address-list JSON texts);
//  1: one address-list JSON text, which never gives more than the bound of addresses;
//  2: a JSON object of business configurations merged over the defaults; what was merged is saved,
//     and after a fresh start every configuration reads back from the saved copy as it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "SNSLib/Config/SNSGetKynConfigManager.h"
#include "SNSLib/Config/THBizConfigLoader.h"
#include "fuzz/FuzzSetup.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root = fuzzSandbox("fuzz_snslib_config");
  (void)root;
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  if (mode == 0) {
    SNSGetKynConfigManager manager;
    platform::Value config = platform::Value::emptyDictionary();
    config.set(SNSGetKynConfigManager::kPhotoServerEntry, platform::Value(platform::Data(data + 1, data + size)));
    manager.didGetConfigSuccess(config);
    for (const auto* list : {&manager.optimumIPArray1(), &manager.optimumIPArray2()}) {
      if (*list && (*list)->size() > SNSGetKynConfigManager::kMaxAddresses) __builtin_trap();
    }
    (void)manager.isHaveUploadConfig();
    return 0;
  }
  if (mode == 1) {
    auto list = SNSGetKynConfigManager::parseIpListJson(text);
    if (list && list->size() > SNSGetKynConfigManager::kMaxAddresses) __builtin_trap();
    return 0;
  }

  auto json = platform::Json::parse(text);
  if (!json) return 0;
  THBizConfigLoader::resetForTesting();
  std::filesystem::remove(platform::Sandbox::documentsPath() + "/" + THBizConfigLoader::kArchiveFile);
  const bool saved = THBizConfigLoader::updateServerConfig(*json);
  if (!json->isDictionary()) return 0;
  std::vector<std::pair<std::string, platform::Value>> merged;
  for (const auto& [name, config] : json->dictionary()) {
    if (!name.isString() || name.string().empty()) continue;
    merged.emplace_back(name.string(), THBizConfigLoader::getBizConfig(name.string()));
  }
  (void)THBizConfigLoader::buildConfigTimestampArgDict();
  if (!saved) return 0;
  THBizConfigLoader::resetForTesting();
  for (const auto& [name, items] : merged) {
    if (THBizConfigLoader::getBizConfig(name) != items) __builtin_trap();
  }
  return 0;
}
