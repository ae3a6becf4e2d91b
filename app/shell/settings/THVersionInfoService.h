#pragma once
// THVersionInfoService: the version check ("twyn_app_version", GET, "cmd" 0 and the running
// build as "ver"). The reply's userInfo is a THVersion: "upgrade" above 0 says a newer version
// exists; "verinfo" gives "verno", "url", "force" (1 forces the update) and "desc". The same
// "verinfo" may list "featureinfo" lines, which the login screen reads from the reply's source
// data. Each request answers its own block. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "platform/foundation/Value.h"

struct THVersion;

class THVersionInfoService : public THBaseService {
 public:
  using Block = std::function<void(const std::shared_ptr<THBaseServiceResponse>&)>;
  static constexpr const char* kCgiName = "twyn_app_version";
  static constexpr const char* kCommand = "twyn.cgireq.setting";

  static std::shared_ptr<THVersionInfoService> sharedService();

  void getVersionInfoWithBlock(Block block);

  static std::shared_ptr<THVersion> versionWithSourceData(const platform::Value& json);
  // The "feature" texts of "verinfo"/"featureinfo" in order, each but the first entry's on a new
  // line (entries without one are skipped); "" without a list.
  static std::string featureMessage(const platform::Value& json);
};
