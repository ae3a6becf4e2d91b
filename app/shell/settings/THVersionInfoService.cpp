/*
 * Turns the version-check answer into a THVersion and its feature list into display text. It sends
 * the check with the common parameters plus "cmd" and, when known, the running build. The parser
 * lambda given to THServiceRequest::send runs only on a successful reply and stores the THVersion
 * as the reply's userInfo. featureMessage is separate from that path and reads the same source
 * JSON directly.
 */
#include "app/shell/settings/THVersionInfoService.h"

#include "SNSLib/Foundation/SNSDeviceInfoUtil.h"
#include "SNSLib/Service/SNSConvertUtil.h"
#include "app/shell/settings/THServiceRequest.h"
#include "app/shell/settings/THVersion.h"
#include "platform/foundation/Immortal.h"

namespace {

platform::Immortal<std::shared_ptr<THVersionInfoService>> gVersionInfoServiceInstance;

// The most feature lines read from one answer.
constexpr size_t kVersionInfoMaxFeatures = 64;

// Gives a value only when the entry is a string; any other type under the key gives nullopt.
std::optional<std::string> versionInfoText(const platform::Value& dictionary, const char* key) {
  const platform::Value& value = dictionary[key];
  return value.isString() ? std::optional<std::string>(value.string()) : std::nullopt;
}

}  // namespace

std::shared_ptr<THVersionInfoService> THVersionInfoService::sharedService() {
  // Created on the first call only; later calls share the same instance.
  if (!*gVersionInfoServiceInstance) *gVersionInfoServiceInstance = std::make_shared<THVersionInfoService>();
  return *gVersionInfoServiceInstance;
}

std::shared_ptr<THVersion> THVersionInfoService::versionWithSourceData(const platform::Value& json) {
  auto version = std::make_shared<THVersion>();
  const platform::Value upgrade = SNSConvertUtil::numberWithObject(json["upgrade"]);
  // A missing or non-numeric "upgrade" counts as no new version, while any positive value, even
  // 0.5, counts as one.
  version->mIfHaveNewVersion = !upgrade.isNull() && upgrade.doubleValue() > 0;
  const platform::Value info = SNSConvertUtil::dictionaryWithObject(json["verinfo"]);
  // Without "verinfo" only the new-version flag is set; the strings stay nullopt and force stays
  // false.
  if (info.isNull()) return version;
  version->mLastestVersionStr = SNSConvertUtil::stringWithObject(info["verno"]);
  version->mDownLoadUrlStr = versionInfoText(info, "url");
  const platform::Value force = SNSConvertUtil::numberWithObject(info["force"]);
  // Only exactly 1 forces the update; 2 or 0.9 do not.
  version->mIfNeedForceUpdate = !force.isNull() && force.doubleValue() == 1;
  version->mNewVersionInfoStr = versionInfoText(info, "desc");
  return version;
}

std::string THVersionInfoService::featureMessage(const platform::Value& json) {
  std::string message;
  const platform::Value info = SNSConvertUtil::dictionaryWithObject(json["verinfo"]);
  const platform::Value features = SNSConvertUtil::arrayWithObject(info["featureinfo"]);
  if (features.isNull()) return message;
  const auto& entries = features.array();
  // At most the first 64 entries are examined, and skipped entries still count toward that limit.
  // For example, 70 entries yield text only from indices 0 to 63.
  for (size_t i = 0; i < entries.size() && i < kVersionInfoMaxFeatures; ++i) {
    auto text = versionInfoText(entries[i], "feature");
    if (!text) continue;
    if (i != 0) message += "\n";
    message += *text;
  }
  return message;
}

void THVersionInfoService::getVersionInfoWithBlock(Block block) {
  platform::Value params = THServiceRequest::commonParameters();
  params.set("cmd", "0");
  // An empty build string leaves "ver" out instead of sending it blank.
  if (std::string build = SNSDeviceInfoUtil::appVersion(); !build.empty()) params.set("ver", build);
  THServiceRequest::send(
      kCgiName, std::string(kCommand), "GET", params, nullptr,
      [](THBaseServiceResponse& response, const platform::Value& json) {
        response.setUserInfo(versionWithSourceData(json));
      },
      std::move(block));
}
