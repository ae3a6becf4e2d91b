#pragma once
// THScoreInfoService: the couple's score from the settings CGI ("twyn_app_setting", GET). The
// reply's userInfo is a THScore: "house"/"exp" divided by ten (towards zero) as the total and
// today's figures from "expDetail" ("basicExp", "loginExp", "opExp", "totalExp"); missing numbers
// read 0. Each request answers its own block. Main thread only.

#include <functional>
#include <memory>

#include "SNSLib/Service/THBaseService.h"
#include "SNSLib/Service/THBaseServiceResponse.h"
#include "platform/foundation/Value.h"

class THScore;

class THScoreInfoService : public THBaseService {
 public:
  using Block = std::function<void(const std::shared_ptr<THBaseServiceResponse>&)>;
  static constexpr const char* kCgiName = "twyn_app_setting";
  static constexpr const char* kCommand = "twyn.cgireq.setting";

  static std::shared_ptr<THScoreInfoService> sharedService();

  void getHouseScoreInfoWithBlock(Block block);

  // The score of a settings answer (never none: missing figures read 0).
  static std::shared_ptr<THScore> scoreWithSettingData(const platform::Value& json);
};
